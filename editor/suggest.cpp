#include "editor/suggest.h"

#include <cstring>

#include "base/unicode.h"

namespace {

constexpr std::size_t kHeadBytes = 8;

// The bits of a head that the first n bytes fill.
std::uint64_t head_mask(std::size_t n) {
    if (n >= kHeadBytes) return ~std::uint64_t{0};
    return n == 0 ? 0 : ~std::uint64_t{0} << (8 * (kHeadBytes - n));
}

}  // namespace

HistorySuggester::Key HistorySuggester::key_of(std::string_view s) {
    Key k;
    k.size = s.size();
    for (std::size_t i = 0; i < kHeadBytes; ++i) {
        k.head <<= 8;
        if (i < s.size()) k.head |= static_cast<unsigned char>(s[i]);
    }
    return k;
}

void HistorySuggester::begin_line(const std::vector<std::string>* session,
                                  const std::vector<std::string>* saved) {
    session_ = session;
    saved_ = saved;
    searched_ = false;
    session_keys_.clear();
    if (session_) {
        session_keys_.reserve(session_->size());
        for (const std::string& e : *session_) session_keys_.push_back(key_of(e));
    }
    index_saved();
}

void HistorySuggester::index_saved() {
    searched_ = false;
    const std::size_t n = saved_ ? saved_->size() : 0;
    const std::size_t have = saved_keys_.size();
    const bool grown = n >= have && (have == 0 || (*saved_)[have - 1] == last_saved_);
    if (!grown) saved_keys_.clear();
    saved_keys_.reserve(n);
    for (std::size_t i = saved_keys_.size(); i < n; ++i) saved_keys_.push_back(key_of((*saved_)[i]));
    if (n > 0)
        last_saved_ = saved_->back();
    else
        last_saved_.clear();
}

std::size_t HistorySuggester::entries() const { return session_keys_.size() + saved_keys_.size(); }

const std::string& HistorySuggester::entry_at(std::size_t position) const {
    const std::size_t s = session_keys_.size();
    if (position < s) return (*session_)[s - 1 - position];
    return (*saved_)[saved_keys_.size() - 1 - (position - s)];
}

std::string_view HistorySuggester::suggest(std::string_view line) {
    if (line.empty()) return {};
    // The lists are the caller's: one that changed since is indexed again rather than misread.
    if ((session_ ? session_->size() : 0) != session_keys_.size()) begin_line(session_, saved_);
    if ((saved_ ? saved_->size() : 0) != saved_keys_.size()) index_saved();
    // A longer line can only match at the last match or before it (older).
    std::size_t from = 0;
    if (searched_ && narrowable_ && line.size() > last_line_.size() &&
        line.substr(0, last_line_.size()) == last_line_) {
        if (!last_found_) return {};
        from = last_match_;
    } else if (searched_ && line == last_line_) {
        if (!last_found_) return {};
        return std::string_view(entry_at(last_match_)).substr(line.size());
    }
    searched_ = true;
    narrowable_ = true;
    last_line_.assign(line);
    last_found_ = false;

    const Key want = key_of(line);
    const std::uint64_t mask = head_mask(line.size());
    const std::uint64_t head = want.head & mask;
    const std::size_t n = line.size();
    const std::size_t s = session_keys_.size();
    const std::size_t total = entries();
    for (std::size_t p = from; p < total; ++p) {
        const Key& k = p < s ? session_keys_[s - 1 - p] : saved_keys_[saved_keys_.size() - 1 - (p - s)];
        // The head first: it almost never matches, so the branch is foreseen, where the
        // lengths fall either side of the line's at random.
        if ((k.head & mask) != head || k.size <= n) continue;
        const std::string& e = entry_at(p);
        if (e.size() <= n) continue;  // the key of an entry since replaced
        if (n > kHeadBytes &&
            std::memcmp(e.data() + kHeadBytes, line.data() + kHeadBytes, n - kHeadBytes) != 0)
            continue;
        if (unicode::floor_boundary(e, n) != n) {
            // A longer line may match this entry: the next search starts from the newest again.
            narrowable_ = false;
            continue;
        }
        last_found_ = true;
        last_match_ = p;
        return std::string_view(e).substr(n);
    }
    return {};
}

std::size_t next_word_length(std::string_view suggestion) {
    std::size_t i = 0;
    while (i < suggestion.size() && !unicode::is_word_cluster(suggestion, i))
        i = unicode::next_boundary(suggestion, i);
    while (i < suggestion.size() && unicode::is_word_cluster(suggestion, i))
        i = unicode::next_boundary(suggestion, i);
    return i;
}
