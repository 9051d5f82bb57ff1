// The completion engine: reads the directory the word names and chooses what to insert in the
// mode the options select. It changes the line; the editor draws it.
#include "complete/complete.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <unordered_set>

#include "base/globals.h"
#include "base/util.h"
#include "complete/candidates.h"
#include "complete/commands.h"
#include "complete/listing.h"
#include "complete/popup.h"
#include "complete/token.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/window.h"

namespace {

struct OutOfMemory {};

[[noreturn]] void out_of_memory(int which) {
    err_printf("malloc fail %d\n", which);
    throw OutOfMemory{};
}

// The plain mode's listing: below the line, asking first when it is long. The cursor is left
// at the start of a fresh row for the prompt and the line to be drawn again.
void show_listing(Keyboard& keyboard, const ShowLine& show, const std::string& line,
                  const std::vector<std::string>& names) {
    // The line as it stands, the cursor at its end, so that the listing starts below all of it.
    if (show) show(line, static_cast<int>(line.size()));
    term_write("\r\n");
    const ScreenSize screen = measure_screen();
    const std::vector<std::string> rows = listing_rows(names, screen.cols);
    if (listing_asks(names.size(), rows.size(), screen.rows)) {
        term_write("Display all " + std::to_string(names.size()) + " possibilities? (y or n)");
        const Key key = keyboard.read();
        term_write("\r\n");
        if (!(key == text_key('y') || key == text_key('Y') || key == text_key(' '))) return;
    }
    for (const std::string& r : rows) {
        term_write(r);
        term_write("\r\n");
    }
}

int complete_in_place(Keyboard& keyboard, CompletionMode mode, const Completer::Sources& sources,
                      Completer::TabState& tab, std::string& line, int cursor, const ShowLine& show,
                      TerminalWidths* widths, std::optional<Key>& unconsumed) {
    cursor = std::clamp(cursor, 0, static_cast<int>(line.size()));
    const CompletionWord w = split_word(sources.drives, line, cursor);

    // Nothing to insert: the line as the word split left it, the cursor at the word's end.
    auto unchanged = [&]() {
        line = w.head + w.rest;
        return static_cast<int>(w.head.size());
    };
    auto apply = [&](const Inserted& r) {
        line = r.line;
        return r.cursor;
    };

    if (w.skip) return unchanged();
    const bool plain = mode == CompletionMode::plain;
    const bool variable = w.var != VarForm::none;
    const bool commands = !variable && w.command_word && w.dir.empty();
    // The candidates in the order every chooser shows them: on the command word the commands
    // first, then the directories and files; the first `command_count` are commands.
    std::vector<std::string> candidates;
    std::size_t command_count = 0;
    const std::string& typed = variable ? w.var_name : w.name;

    EntryFilter filter;
    filter.name = w.name;
    filter.dirs_only = w.dirs_only;
    if (plain) {
        // Outside quotes a name with a blank cannot be typed: an opening quote asks for those.
        if (w.end_quote == Quote::single)
            filter.blanks = BlankRule::any;
        else if (w.quote_in_name)
            filter.blanks = BlankRule::with;
        else if (!w.open_quote)
            filter.blanks = BlankRule::without;
    }
    auto passes = [&](const std::string& name) {
        if (!name_matches(name, typed)) return false;
        if (variable || filter.blanks == BlankRule::any) return true;
        return (name.find(' ') != std::string::npos) == (filter.blanks == BlankRule::with);
    };

    // A whole candidate in place of what was typed of it.
    const std::string base = w.head.substr(0, variable ? w.var_from : w.replace_from);
    auto whole = [&](std::size_t i) {
        const std::string& c = candidates[i];
        if (variable) return insert_limited(base, variable_insertion(c, w.var), w.rest, false);
        return insert_limited(base, insertion_text(c, w.name_quote, i >= command_count && w.dir.empty()),
                              w.rest, true);
    };
    // The candidates' common beginning, `common` bytes of the first.
    auto partial = [&](const std::string& first, std::size_t common) {
        const std::string_view prefix = std::string_view(first).substr(0, common);
        if (variable) return insert_limited(base, prefix, w.rest, false);
        const Partial p = partial_text(w, prefix);
        return insert_limited(w.head.substr(0, p.keep), p.text, w.rest, false);
    };
    // Plain mode with several candidates: their common continuation, else nothing, and a
    // second Tab lists them.
    auto common_or_list = [&](const std::string& first, std::size_t common,
                              const std::function<const std::vector<std::string>&()>& all) {
        const std::size_t start = typed.size();
        // Names that part inside a character share only the characters before it.
        while (common > start && common < first.size() &&
               (static_cast<unsigned char>(first[common]) & 0xC0) == 0x80)
            --common;
        if (common > start) return apply(partial(first, common));
        tab.ambiguous = true;
        if (!tab.list_now) return unchanged();
        const std::vector<std::string>& names = all();
        line = w.head + w.rest;
        show_listing(keyboard, show, line, names);
        tab.relisted = true;
        return static_cast<int>(w.head.size());
    };

    try {
        if (variable) {
            for (std::string& n : environment_names())
                if (passes(n)) candidates.push_back(std::move(n));
        } else {
            const std::string path = completion_dir(sources.drives, w.dir);
            if (commands) {
                std::vector<std::string> own =
                    sources.commands ? sources.commands() : std::vector<std::string>{};
                strsort(own);
                own.erase(
                    std::remove_if(own.begin(), own.end(), [&](const std::string& n) { return !passes(n); }),
                    own.end());
                std::vector<std::string> progs;
                if (sources.programs != nullptr) {
                    // Each name once: a program named like a built-in or an alias is not offered again.
                    std::unordered_set<std::string_view> taken(own.begin(), own.end());
                    for (const std::string& n : sources.programs->names())
                        if (passes(n) && taken.count(n) == 0) progs.push_back(n);
                }
                const auto before = [](const std::string& a, const std::string& b) {
                    return fold_compare(a, b) < 0;
                };
                candidates.reserve(own.size() + progs.size());
                std::merge(std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()),
                           std::make_move_iterator(progs.begin()), std::make_move_iterator(progs.end()),
                           std::back_inserter(candidates), before);
                command_count = candidates.size();
            } else if (path.empty()) {
                return unchanged();
            } else if (plain) {
                // Files only: the plain mode needs no list unless it shows one.
                CommonPick pick;
                if (!pick_common(sources.cache, path, filter, pick) || pick.count == 0) return unchanged();
                if (pick.count == 1) {
                    candidates.push_back(pick.first);
                    return apply(whole(0));
                }
                return common_or_list(pick.first, pick.common, [&]() -> const std::vector<std::string>& {
                    if (list_candidates(sources.cache, path, filter, candidates)) strsort(candidates);
                    return candidates;
                });
            }
            if (!path.empty()) {
                std::vector<std::string> files;
                if (list_candidates(sources.cache, path, filter, files) || commands) {
                    if (commands) {
                        // A file named like a command is the same word: offered once.
                        const std::unordered_set<std::string_view> taken(candidates.begin(),
                                                                         candidates.end());
                        files.erase(std::remove_if(files.begin(), files.end(),
                                                   [&](const std::string& f) { return taken.count(f) != 0; }),
                                    files.end());
                    }
                    strsort(files);
                    candidates.insert(candidates.end(), std::make_move_iterator(files.begin()),
                                      std::make_move_iterator(files.end()));
                } else {
                    return unchanged();
                }
            }
        }
    } catch (const std::bad_alloc&) {
        out_of_memory(plain ? (w.open_quote ? 1 : 2) : 3);
    }

    if (candidates.empty()) return unchanged();
    if (candidates.size() == 1) return apply(whole(0));

    if (plain) {
        const std::string& first = candidates.front();
        const std::size_t common = typed.size() + common_beginning(candidates, typed.size()).size();
        return common_or_list(first, common, [&]() -> const std::vector<std::string>& { return candidates; });
    }

    if (mode == CompletionMode::cycle) {
        // Each Tab shows the next candidate in the line; any other key ends the cycle and is
        // handed to the editor as if just typed.
        std::size_t i = 0;
        for (;;) {
            const int at = apply(whole(i));
            if (show) show(line, at);
            const Key key = keyboard.read();
            if (key == named(KeyCode::Tab)) {
                i = (i + 1) % candidates.size();
                continue;
            }
            unconsumed = key;
            return at;
        }
    }

    const int chosen = popup_window(keyboard, candidates, static_cast<int>(typed.size()), widths);
    if (chosen < 0) return unchanged();
    return apply(whole(static_cast<std::size_t>(chosen)));
}

}  // namespace

Completion Completer::complete_word(std::string line, int cursor, const ShowLine& show,
                                    TerminalWidths* widths, bool tab_again) {
    Completion done;
    TabState tab;
    // A Tab right after one that inserted nothing, on the line that one left, lists.
    tab.list_now = tab_again && ambiguous_ && line == last_line_ && cursor == last_cursor_;
    const Sources sources{drives_, cache_, commands_, &programs_};
    try {
        done.cursor = complete_in_place(keyboard_, mode_, sources, tab, line, cursor, show, widths,
                                        done.unconsumed_key);
    } catch (const OutOfMemory&) {
        done.out_of_memory = true;
    }
    done.line = std::move(line);
    done.relisted = tab.relisted;
    // After a listing the next Tab lists again.
    ambiguous_ = tab.ambiguous && !done.out_of_memory;
    last_line_ = done.line;
    last_cursor_ = done.cursor;
    return done;
}
