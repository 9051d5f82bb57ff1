#include "complete/token.h"

#include <algorithm>

#include "editor/echo.h"
#include "base/drives.h"
#include "base/globals.h"
#include "base/util.h"

namespace {

unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Start of the last word of `h`, scanning leftwards: a blank separates words only outside
// quotes; `inside` is the quote state at the end of h.
std::size_t word_start(std::string_view h, bool inside) {
    for (std::size_t i = h.size(); i-- > 0;) {
        if (h[i] == '"') inside = !inside;
        else if (h[i] == ' ' && !inside) return i + 1;
    }
    return 0;
}

// The folded beginnings of a and b agree over their first n bytes.
bool same_start(std::string_view a, std::string_view b, std::size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

// Removes whole UTF-8 characters from the end of s until `excess` bytes are gone or s is empty.
void drop_tail(std::string& s, std::size_t& excess) {
    while (excess > 0 && !s.empty()) {
        std::size_t n = s.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        const std::size_t dropped = s.size() - n;
        s.resize(n);
        excess = dropped >= excess ? 0 : excess - dropped;
    }
}

}  // namespace

CompletionWord split_word(std::string_view line, int cursor) {
    CompletionWord w;
    const int length = static_cast<int>(line.size());
    cursor = std::clamp(cursor, 0, length);
    int end = cursor < length ? repos(line, cursor) : length;
    end = std::clamp(end, cursor, length);
    w.rest = std::string(line.substr(static_cast<std::size_t>(end)));
    w.head = std::string(line.substr(0, static_cast<std::size_t>(end)));
    clean_buf(w.head);

    const std::string& h = w.head;
    w.dirs_only = (length > 2 && istarts_with(h, "cd ")) || (length > 5 && istarts_with(h, "chdir "));

    std::size_t start = 0;
    if (odd_quote(h)) {
        start = word_start(h, true);
    } else if (h.find('"') != std::string::npos) {
        if (h.back() == '"') {
            w.skip = true;
            return w;
        }
        start = word_start(h, false);
    } else if (!h.empty() && h.back() == ' ') {
        start = h.size();
    } else {
        const std::size_t blank = h.rfind(' ');
        start = blank == std::string::npos ? 0 : blank + 1;
    }
    w.token = h.substr(start);

    std::string unquoted = w.token;
    rid_quotes(unquoted);
    // Where the typed name part begins inside the token.
    std::size_t typed_name = 0;
    const std::size_t sep = unquoted.find_last_of("/\\");
    if (sep != std::string::npos) {
        w.dir = unquoted.substr(0, sep + 1);
        w.name = unquoted.substr(sep + 1);
        typed_name = w.token.find_last_of("/\\") + 1;
    } else if (unquoted.size() >= 2 && unquoted[1] == ':' && find_drive(unquoted[0]) != nullptr) {
        // A drive letter: the name completes in the directory the user was last in on it.
        w.dir = unquoted.substr(0, 2);
        w.name = unquoted.substr(2);
        typed_name = w.token.find(':') + 1;
    } else {
        w.name = unquoted;
    }
    w.replace_from = start + typed_name;
    w.open_quote = odd_quote(w.token) != 0;
    if (w.open_quote) w.quote_in_name = w.token.rfind('"') >= typed_name;
    return w;
}

std::string insertion_text(std::string_view candidate, bool close_quote) {
    std::string t;
    if (close_quote) {
        t.append(candidate).push_back('"');
    } else if (candidate.find(' ') != std::string_view::npos) {
        t.push_back('"');
        t.append(candidate).push_back('"');
    } else {
        t.assign(candidate);
    }
    // A quoted directory closes its quote before the separator, so that more can be typed
    // after the separator and a second Tab completes inside it.
    const std::size_t n = t.size();
    if (n >= 2 && t[n - 1] == '"' && is_sep(t[n - 2])) std::swap(t[n - 1], t[n - 2]);
    if (t.empty() || !is_sep(t.back())) t.push_back(' ');
    return t;
}

bool name_matches(std::string_view entry, std::string_view name) {
    if (entry.size() < name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (fold(entry[k]) != fold(name[k])) return false;
    return true;
}

std::string select_file(const std::vector<std::string>& candidates, std::size_t start) {
    if (candidates.empty()) return {};
    const std::string& first = candidates.front();
    std::size_t common = first.size();
    for (std::size_t j = 1; j < candidates.size() && common > start; ++j) {
        const std::string& c = candidates[j];
        std::size_t k = 0;
        const std::size_t limit = std::min(common, c.size());
        while (k < limit && fold(c[k]) == fold(first[k])) ++k;
        common = k;
    }
    if (common <= start) return {};
    return first.substr(start, common - start);
}

std::string select_file2(const std::vector<std::string>& candidates, std::size_t index, std::size_t start) {
    if (index >= candidates.size()) return {};
    const std::string& sel = candidates[index];
    std::size_t i = start;
    while (i < sel.size()) {
        const unsigned char c = fold(sel[i]);
        bool shared = false;
        bool differs = false;
        // Sorted candidates with the same beginning stand next to the selected one.
        auto visit = [&](std::size_t j) {
            const std::string& other = candidates[j];
            if (!same_start(other, sel, i)) return false;
            shared = true;
            if (other.size() == i || fold(other[i]) != c) differs = true;
            return true;
        };
        for (std::size_t j = index; j-- > 0 && !differs;)
            if (!visit(j)) break;
        for (std::size_t j = index + 1; j < candidates.size() && !differs; ++j)
            if (!visit(j)) break;
        if (differs) break;
        ++i;
        if (!shared) break;
    }
    return sel.substr(std::min(start, sel.size()), i > start ? i - start : 0);
}

Inserted insert_limited(std::string_view base, std::string_view insertion, std::string_view rest,
                        bool name_blank) {
    std::string ins(insertion);
    std::string r(rest);
    std::size_t skip_blank = 0;
    if (name_blank && !ins.empty() && ins.back() == ' ' && !r.empty() && r.front() == ' ') {
        ins.pop_back();
        skip_blank = 1;
    }
    const std::size_t total = base.size() + ins.size() + r.size();
    if (total > kTypedMax) {
        std::size_t excess = total - kTypedMax;
        drop_tail(r, excess);
        drop_tail(ins, excess);
        if (r.empty()) skip_blank = 0;
    }
    Inserted out;
    out.line.reserve(base.size() + ins.size() + r.size());
    out.line.append(base).append(ins).append(r);
    out.cursor = static_cast<int>(base.size() + ins.size() + skip_blank);
    return out;
}

std::string fold_home(std::string_view text, std::string_view home) {
    if (home.empty()) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + home.size() <= text.size() && iequals(text.substr(i, home.size()), home)) {
            out.push_back('~');
            i += home.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}
