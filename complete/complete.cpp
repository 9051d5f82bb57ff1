// The completion engine: reads the directory the word names, chooses what to insert in the
// mode the options select, and keeps the console in step with the line.
#include "complete/complete.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>

#include "complete/candidates.h"
#include "complete/popup.h"
#include "complete/token.h"
#include "base/unicode.h"
#include "editor/echo.h"
#include "base/globals.h"
#include "terminal/keyboard.h"
#include "base/util.h"
#include "terminal/window.h"

namespace {

// The line as the console shows it, and the moves that bring the console from one state of
// the line to the next: back to the first byte that changes, the new tail, blanks over what is
// left of the old one, back to the cursor. Every step of a completion (each candidate of a
// cycle, the final insertion) goes through here, so the console never drifts from the line.
class Console {
public:
    Console(Keyboard& keyboard, const std::string& line, int cursor, bool home_folded, TerminalWidths* widths)
        : keyboard_(keyboard), widths_(widths) {
        const char* h = std::getenv("HOME");
        if (home_folded && h != nullptr && *h != '\0') {
            // The editor expanded "~" into this line and will fold it back afterwards. A line
            // that merely holds the home directory's text is shown as it is.
            home_ = h;
            folding_ = true;
        }
        shown_ = visible(line);
        cursor_ = visible_cursor(line, cursor, shown_);
    }

    void show(const std::string& line, int cursor) {
        const std::string to = visible(line);
        const int to_cursor = visible_cursor(line, cursor, to);
        redraw(to, to_cursor);
        shown_ = to;
        cursor_ = to_cursor;
    }

private:
    std::string visible(const std::string& s) const { return folding_ ? fold_home(s, home_) : s; }

    int visible_cursor(const std::string& line, int cursor, const std::string& shown) const {
        const std::size_t c = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(cursor, 0)), 0, line.size());
        const std::size_t v = visible(line.substr(0, c)).size();
        return static_cast<int>(std::min(v, shown.size()));
    }

    void redraw(const std::string& to, int to_cursor) {
        const std::string_view from(shown_);
        const std::string_view next(to);
        std::size_t p = 0;
        const std::size_t limit = std::min(from.size(), next.size());
        while (p < limit && from[p] == next[p]) ++p;
        // Never start inside a cluster, of either text: the same bytes before p may end a
        // cluster in one and not in the other (a combining mark follows in one of them).
        for (std::size_t q = 0; q != p;) {
            q = p;
            p = std::min(unicode::floor_boundary(next, p), unicode::floor_boundary(from, p));
        }
        const auto cur = static_cast<std::size_t>(cursor_);
        if (p == from.size() && p == next.size()) {
            // Same text: only the cursor moves.
            move(from, cur, static_cast<std::size_t>(to_cursor));
            return;
        }
        move(from, cur, p);
        // The row from the cursor on is drawn again just after: the place to find out how wide
        // the terminal draws clusters it has not shown yet.
        if (widths_) widths_->measure_here(keyboard_, next.substr(p));
        echo_put(next.substr(p));
        const int old_width = display_width(from.substr(p));
        const int new_width = display_width(next.substr(p));
        if (old_width > new_width) erase(old_width - new_width);
        backtrack(display_width(next.substr(static_cast<std::size_t>(to_cursor))));
    }

    static void move(std::string_view text, std::size_t from, std::size_t to) {
        if (to < from) backtrack(display_width(text.substr(to, from - to)));
        else if (to > from) echo_put(text.substr(from, to - from));
    }

    Keyboard& keyboard_;
    TerminalWidths* widths_;
    std::string home_;
    bool folding_ = false;
    std::string shown_;
    int cursor_ = 0;
};

struct OutOfMemory {};

[[noreturn]] void out_of_memory(int which) {
    err_printf("malloc fail %d\n", which);
    throw OutOfMemory{};
}

int complete_in_place(Keyboard& keyboard, CompletionMode mode, DirCache& cache, std::string& line, int cursor,
                      bool home_folded, TerminalWidths* widths, std::optional<Key>& unconsumed) {
    cursor = std::clamp(cursor, 0, static_cast<int>(line.size()));
    Console console(keyboard, line, cursor, home_folded, widths);
    const CompletionWord w = split_word(line, cursor);

    // Nothing to insert: the line as the word split left it, the cursor at the word's end.
    auto unchanged = [&]() {
        line = w.head + w.rest;
        const int at = static_cast<int>(w.head.size());
        console.show(line, at);
        return at;
    };
    auto apply = [&](const Inserted& r) {
        line = r.line;
        console.show(line, r.cursor);
        return r.cursor;
    };
    // The typed name part (and an opening quote in it) replaced by a whole candidate.
    const std::string base = w.head.substr(0, w.replace_from);
    auto whole = [&](const std::string& candidate) {
        return insert_limited(base, insertion_text(candidate, w.name_quote, w.dir.empty()), w.rest, true);
    };

    if (w.skip) return unchanged();
    const std::string path = completion_dir(w.dir);
    if (path.empty()) return unchanged();

    const bool plain = mode == CompletionMode::plain;
    EntryFilter filter;
    filter.name = w.name;
    filter.dirs_only = w.dirs_only;
    if (plain) {
        // Outside quotes a name with a blank cannot be typed: an opening quote asks for those.
        if (w.end_quote == Quote::single) filter.blanks = BlankRule::any;
        else if (w.quote_in_name) filter.blanks = BlankRule::with;
        else if (!w.open_quote) filter.blanks = BlankRule::without;
    }

    if (plain) {
        CommonPick pick;
        try {
            if (!pick_common(cache, path, filter, pick) || pick.count == 0) return unchanged();
        } catch (const std::bad_alloc&) {
            out_of_memory(w.open_quote ? 1 : 2);
        }
        if (pick.count == 1) return apply(whole(pick.first));
        const std::size_t start = w.name.size();
        std::size_t common = pick.common;
        // Names that part inside a character share only the characters before it.
        while (common > start && common < pick.first.size() &&
               (static_cast<unsigned char>(pick.first[common]) & 0xC0) == 0x80)
            --common;
        if (common <= start) return unchanged();
        const Partial p = partial_text(w, std::string_view(pick.first).substr(0, common));
        return apply(insert_limited(w.head.substr(0, p.keep), p.text, w.rest, false));
    }

    std::vector<std::string> candidates;
    try {
        if (!list_candidates(cache, path, filter, candidates) || candidates.empty()) return unchanged();
        strsort(candidates);
    } catch (const std::bad_alloc&) {
        out_of_memory(3);
    }

    if (candidates.size() == 1) return apply(whole(candidates.front()));

    if (mode == CompletionMode::cycle) {
        // Each Tab shows the next candidate in the line; any other key ends the cycle and is
        // handed to the editor as if just typed.
        std::size_t i = 0;
        for (;;) {
            const int at = apply(whole(candidates[i]));
            const Key key = keyboard.read();
            if (key == named(KeyCode::Tab)) {
                i = (i + 1) % candidates.size();
                continue;
            }
            unconsumed = key;
            return at;
        }
    }

    const int chosen = popup_window(keyboard, candidates, static_cast<int>(w.name.size()), widths);
    if (chosen < 0) return unchanged();
    return apply(whole(candidates[static_cast<std::size_t>(chosen)]));
}

}  // namespace

Completion Completer::complete_word(std::string line, int cursor, bool home_folded, TerminalWidths* widths) {
    Completion done;
    try {
        done.cursor = complete_in_place(keyboard_, mode_, cache_, line, cursor, home_folded, widths, done.unconsumed_key);
    } catch (const OutOfMemory&) {
        done.out_of_memory = true;
    }
    done.line = std::move(line);
    return done;
}
