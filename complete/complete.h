// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

#include "base/drives.h"
#include "complete/commands.h"
#include "complete/dir_cache.h"
#include "editor/line_editor.h"
#include "terminal/keyboard.h"

// Plain; -t cycles through the matches in the line; -w offers them in a popup list.
enum class CompletionMode { plain, cycle, popup };

// Completion for a session: its mode, the directory read and the PATH listing it keeps for
// the next Tab, and where the shell's own command names come from. A drive letter in a word
// goes through `drives`, which must outlive the completer.
class Completer {
public:
    // The cycling and popup modes read keys from `keyboard`; names with a drive are read
    // through `drives`.
    Completer(Keyboard& keyboard, const Drives& drives, CompletionMode mode = CompletionMode::plain)
        : keyboard_(keyboard), drives_(drives), mode_(mode) {}

    // Completes the word at `cursor`; returns the new line and cursor, which the editor shows.
    //
    // The editor hands over its line with "~" already expanded, and folds the home directory
    // back into "~" afterwards.
    //
    // The plain mode never reads a key. The cycling mode shows each candidate in the line with
    // `show` before it reads the next key, and may end on a key it did not use: that key comes
    // back as the unconsumed key.
    //
    // `widths` (none: the table's) measures and gives the widths the terminal draws, for the
    // popup. `tab_again`: the key before this Tab was a Tab. In plain mode, when that one
    // inserted nothing, this one lists the candidates below the line; the result then says that
    // the prompt and the line must be drawn again.
    Completion complete_word(std::string line, int cursor, const ShowLine& show = {},
                             TerminalWidths* widths = nullptr, bool tab_again = false);

    // The built-ins and aliases offered on the command word, besides the programs along PATH.
    void set_command_names(CommandNames names) { commands_ = std::move(names); }

    DirCache& cache() { return cache_; }
    PathPrograms& programs() { return programs_; }

    // What one completion reads from.
    struct Sources {
        const Drives& drives;
        DirCache& cache;
        const CommandNames& commands;
        PathPrograms* programs;
    };
    // What one Tab learns about the next.
    struct TabState {
        bool list_now = false;   // list instead of doing nothing
        bool ambiguous = false;  // several candidates, nothing inserted
        bool relisted = false;   // a listing was shown
    };

private:
    Keyboard& keyboard_;
    const Drives& drives_;
    CompletionMode mode_;
    DirCache cache_;
    CommandNames commands_;
    PathPrograms programs_;
    bool ambiguous_ = false;
    std::string last_line_;
    int last_cursor_ = -1;
};
