// The Ctrl-R search popup: the list chooser's window and keys, with a query row on top that
// narrows the list as it is typed.
#include "editor/history_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>

#include "base/unicode.h"
#include "editor/chooser.h"
#include "editor/echo.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "terminal/window.h"

namespace {

constexpr std::string_view kQueryMark = "> ";
constexpr int kMinWidth = 24;  // room for a query before anything matches

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Each text once, the first of equal ones kept. A table of open addressing holds each kept
// text's hash and index, so a history of 100,000 lines costs no allocation per line; the
// hashes are worked out first, so that the table's slots can be fetched ahead of their turn,
// and a text is read again only when its whole hash matches (a duplicate, nearly always).
std::vector<std::string_view> first_of_each(const std::vector<std::string_view>& texts) {
    std::vector<std::size_t> hashes(texts.size());
    std::transform(texts.begin(), texts.end(), hashes.begin(), std::hash<std::string_view>{});
    struct Slot {
        std::size_t hash = 0;
        std::size_t index = 0;  // one past the text's index; 0: empty
    };
    std::size_t size = 16;
    while (size < 2 * texts.size()) size *= 2;
    const std::size_t mask = size - 1;
    std::vector<Slot> slots(size);
    constexpr std::size_t kAhead = 16;
    std::vector<std::string_view> out;
    out.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i + kAhead < texts.size()) __builtin_prefetch(&slots[hashes[i + kAhead] & mask]);
        const std::size_t hash = hashes[i];
        for (std::size_t h = hash & mask;; h = (h + 1) & mask) {
            Slot& slot = slots[h];
            if (slot.index == 0) {
                slot = {hash, i + 1};
                out.push_back(texts[i]);
                break;
            }
            if (slot.hash == hash && texts[slot.index - 1] == texts[i]) break;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string_view> search_entries(const std::vector<std::string>& session,
                                             const std::vector<std::string>& saved) {
    std::vector<std::string_view> all;  // newest first, duplicates still in
    all.reserve(session.size() + saved.size());
    for (auto it = session.rbegin(); it != session.rend(); ++it) all.emplace_back(*it);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) all.emplace_back(*it);
    return first_of_each(all);
}

HistoryFilter::HistoryFilter(const std::vector<std::string_view>& entries) {
    std::size_t total = 0;
    for (const std::string_view e : entries) total += e.size() + 1;
    folded_.reserve(total);
    offsets_.reserve(entries.size() + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view e = entries[i];
        offsets_.push_back(folded_.size());
        unicode::fold_append(folded_, e);
        folded_.push_back('\0');
        if (std::any_of(e.begin(), e.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            beyond_ascii_.emplace_back(static_cast<int>(i), e);
    }
    offsets_.push_back(folded_.size());
    Step all;
    all.matches.resize(entries.size());
    std::iota(all.matches.begin(), all.matches.end(), 0);
    steps_.push_back(std::move(all));
}

std::string_view HistoryFilter::folded(int i) const {
    const std::size_t from = offsets_[static_cast<std::size_t>(i)];
    return std::string_view(folded_).substr(from, offsets_[static_cast<std::size_t>(i) + 1] - from - 1);
}

bool HistoryFilter::holds(int i, std::string_view q) const {
    // In ASCII every byte of the fold ends a character of the entry; elsewhere the hit must
    // begin and end where characters do (no "s" inside "ß", no "e" inside "é").
    const auto it = std::lower_bound(beyond_ascii_.begin(), beyond_ascii_.end(), i,
                                     [](const auto& e, int index) { return e.first < index; });
    return it == beyond_ascii_.end() || it->first != i || unicode::folded_contains(it->second, folded(i), q);
}

void HistoryFilter::set_query(std::string_view query) {
    const std::string q = unicode::fold(query);
    // Back to the longest query on the way that the new one still starts with.
    while (steps_.size() > 1 && !std::string_view(q).starts_with(steps_.back().query)) steps_.pop_back();
    if (steps_.back().query == q) return;
    Step next;
    next.query = q;
    // An entry whose fold holds the query only across a character's fold ("s" in "ß") is no
    // match, but a longer query may match it ("ss"): such entries are kept apart for the next
    // step.
    bool apart = false;
    const auto take = [&](int i) {
        const bool match = holds(i, q);
        if (!match && !apart) {
            next.near = next.matches;
            apart = true;
        }
        if (match) next.matches.push_back(i);
        if (apart) next.near.push_back(i);
    };
    if (steps_.size() == 1) {
        // From everything: one search through all the text at once, each hit standing for the
        // entry it falls in (an entry's NUL keeps a hit from spanning two).
        const char* base = folded_.data();
        std::size_t at = 0;
        std::size_t entry = 0;
        while (at < folded_.size()) {
            const void* hit = memmem(base + at, folded_.size() - at, q.data(), q.size());
            if (!hit) break;
            const std::size_t pos = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
            while (offsets_[entry + 1] <= pos) ++entry;
            take(static_cast<int>(entry));
            at = offsets_[entry + 1];
        }
    } else {
        const Step& last = steps_.back();
        for (const int i : last.near_apart ? last.near : last.matches)
            if (folded(i).find(q) != std::string_view::npos) take(i);
    }
    next.near_apart = apart;
    steps_.push_back(std::move(next));
}

int search_list_width(const std::vector<std::string_view>& entries) {
    int longest = 1;
    // A text is never wider than its bytes: only an entry longer than the widest so far can be
    // wider.
    for (const std::string_view e : entries)
        if (static_cast<int>(e.size()) > longest) longest = std::max(longest, wm_text_width(e));
    return longest;
}

namespace {

// The popup: the query on the first row of a framed window, the matching entries below it.
// The window keeps the size it opened with while the list narrows.
class SearchPopup {
public:
    SearchPopup(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string_view>& entries,
                std::string_view query)
        : keyboard_(keyboard),
          alternate_(alternate),
          entries_(entries),
          filter_(entries),
          query_(query),
          longest_(search_list_width(entries)) {}

    bool open() {
        if (!layout()) return false;
        alternate_.learn(keyboard_);
        windows_.emplace(alternate_, kMaxWindows, size_);
        win_ = windows_->create(x_, y_, x_ + width_ - 1, y_ + rows_, 1, kListAttr, kListAttr);
        if (win_ == 0) {
            windows_.reset();
            return false;
        }
        windows_->open(win_);
        refilter();
        return true;
    }

    // The chosen entry's index, or -1.
    int run() {
        for (;;) {
            const std::optional<Key> key = next_key();
            if (!key) return -1;
            const std::optional<ListAction> action = bound(kListKeys, *key);
            if (action == ListAction::choose) {
                if (matches() > 0) return filter_.matches()[static_cast<std::size_t>(nav_.selected())];
                bell();
                continue;
            }
            if (action == ListAction::cancel) return -1;
            if (action) {
                if (matches() == 0) continue;
                if (const std::optional<ListNav::Move> move = navigate(nav_, *action);
                    move && move->redraw != ListNav::Redraw::none)
                    draw_list();
                continue;
            }
            if (is_text(*key)) {
                query_ += key_text(*key);
                refilter();
            } else if (*key == named(KeyCode::Backspace)) {
                if (query_.empty()) continue;
                while (!query_.empty() && continuation(query_.back())) query_.pop_back();
                if (!query_.empty()) query_.pop_back();
                refilter();
            } else if (*key == ctrl('r')) {  // again: the next older match
                if (matches() > 0 && nav_.down(false).redraw != ListNav::Redraw::none) draw_list();
            }
        }
    }

private:
    int matches() const { return static_cast<int>(filter_.matches().size()); }

    // The window's place for the current screen: the list rows (at least one) under the query
    // row. False when the screen is too small.
    bool layout() {
        size_ = refresh_screen_size();
        const int wanted = std::min(static_cast<int>(entries_.size()), std::max(size_.rows, 1)) + 1;
        const int longest =
            std::max({longest_, kMinWidth, wm_text_width(query_) + static_cast<int>(kQueryMark.size()) + 1});
        const auto g = list_geometry(size_.cols, size_.rows, longest, wanted);
        if (!g || g->height < 2) return false;
        x_ = g->x;
        y_ = g->y;
        width_ = g->width;
        rows_ = g->height - 1;
        return true;
    }

    void refilter() {
        filter_.set_query(query_);
        nav_.n = std::max(matches(), 1);
        nav_.height = std::min(rows_, nav_.n);
        nav_.top = nav_.row = 0;
        draw_list();
    }

    void draw_list() {
        for (int r = 0; r < rows_; ++r) {
            const int index = nav_.top + r;
            const bool on = index < matches();
            const bool selected = on && r == nav_.row;
            windows_->attrib(win_, selected ? kSelectAttr : kListAttr);
            const std::string_view text =
                on ? entries_[static_cast<std::size_t>(filter_.matches()[static_cast<std::size_t>(index)])]
                   : std::string_view();
            windows_->puts_at(win_, 0, r + 1, wm_fit(text, width_));
        }
        windows_->attrib(win_, kListAttr);
        draw_query();
    }

    // The query's end stays in view: what does not fit goes off on the left.
    void draw_query() {
        std::string_view shown = query_;
        const int room = width_ - static_cast<int>(kQueryMark.size()) - 1;
        while (!shown.empty() && wm_text_width(shown) > room) {
            shown.remove_prefix(1);
            while (!shown.empty() && continuation(shown.front())) shown.remove_prefix(1);
        }
        std::string row(kQueryMark);
        row += shown;
        windows_->puts_at(win_, 0, 0, wm_fit(row, width_));
        windows_->gotoxy(win_, std::min(wm_text_width(row), width_ - 1), 0);
        windows_->cursor(win_);
    }

    std::optional<Key> next_key() {
        for (;;) {
            const Key key = keyboard_.read(true);
            if (key.code == KeyCode::Eof) return std::nullopt;
            if (key.code == KeyCode::Paste) {  // the query is typed, never pasted
                std::string dropped;
                keyboard_.take_paste(dropped);
                continue;
            }
            if (key.code != KeyCode::Resize) return key;
            if (!layout()) return std::nullopt;
            windows_->relocate(win_, size_, x_, y_, x_ + width_ - 1, y_ + rows_);
            nav_.refit(rows_);
            draw_list();
        }
    }

    Keyboard& keyboard_;
    AlternateScreen& alternate_;
    const std::vector<std::string_view>& entries_;
    HistoryFilter filter_;
    std::string query_;
    int longest_ = 1;
    ScreenSize size_{};
    int x_ = 0, y_ = 0, width_ = 1, rows_ = 1;
    std::optional<WindowManager> windows_;
    int win_ = 0;
    ListNav nav_;
};

}  // namespace

std::optional<std::string> search_history(Keyboard& keyboard, AlternateScreen& alternate,
                                          const std::vector<std::string_view>& entries,
                                          std::string_view query) {
    if (entries.empty() || !terminal_is_tty()) return std::nullopt;
    try {
        if (!screen_addressable()) {
            // No popup without cursor addressing: the entries that hold the text before the
            // cursor, newest last, as a numbered list.
            HistoryFilter filter(entries);
            filter.set_query(query);
            std::vector<std::string> list;
            const std::vector<int>& matches = filter.matches();
            for (auto m = matches.rbegin(); m != matches.rend(); ++m)
                list.emplace_back(entries[static_cast<std::size_t>(*m)]);
            if (list.empty()) return std::nullopt;
            const int chosen = choose_by_number(keyboard, list, ListStart::last);
            if (chosen < 0) return std::nullopt;
            return list[static_cast<std::size_t>(chosen)];
        }
        SearchPopup popup(keyboard, alternate, entries, query);
        if (!popup.open()) return std::nullopt;
        const int chosen = popup.run();
        if (chosen < 0) return std::nullopt;
        return std::string(entries[static_cast<std::size_t>(chosen)]);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
