// The completion engine: reads the directory the word names and chooses what to insert in the
// mode the options select. It changes the line; the editor draws it.
#include "complete/complete.h"

#include <algorithm>
#include <new>
#include <optional>

#include "complete/candidates.h"
#include "complete/popup.h"
#include "complete/token.h"
#include "base/globals.h"
#include "terminal/keyboard.h"
#include "base/util.h"
#include "terminal/window.h"

namespace {

struct OutOfMemory {};

[[noreturn]] void out_of_memory(int which) {
    err_printf("malloc fail %d\n", which);
    throw OutOfMemory{};
}

int complete_in_place(CompletionMode mode, DirCache& cache, std::string& line, int cursor, const ShowLine& show,
                      TerminalWidths* widths, std::optional<int>& unconsumed) {
    cursor = std::clamp(cursor, 0, static_cast<int>(line.size()));
    const CompletionWord w = split_word(line, cursor);

    // Nothing to insert: the line as the word split left it, the cursor at the word's end.
    auto unchanged = [&]() {
        line = w.head + w.rest;
        return static_cast<int>(w.head.size());
    };
    auto apply = [&](const Inserted& r) {
        line = r.line;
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
            if (show) show(line, at);
            const int key = read_kbd();
            if (key == 9) {
                i = (i + 1) % candidates.size();
                continue;
            }
            unconsumed = key;
            return at;
        }
    }

    const int chosen = popup_window(candidates, static_cast<int>(w.name.size()), widths);
    if (chosen < 0) return unchanged();
    return apply(whole(candidates[static_cast<std::size_t>(chosen)]));
}

}  // namespace

Completion Completer::complete_word(std::string line, int cursor, const ShowLine& show, TerminalWidths* widths) {
    Completion done;
    try {
        done.cursor = complete_in_place(mode_, cache_, line, cursor, show, widths, done.unconsumed_key);
    } catch (const OutOfMemory&) {
        done.out_of_memory = true;
    }
    done.line = std::move(line);
    return done;
}
