// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

#include "complete/dir_cache.h"
#include "editor/line_editor.h"
#include "terminal/keyboard.h"

// Plain; -t cycles through the matches in the line; -w offers them in a popup list.
enum class CompletionMode { plain, cycle, popup };

// File-name completion for a session: its mode, and the directory read it keeps for the next
// Tab.
class Completer {
public:
    // The cycling and popup modes read keys from `keyboard`.
    explicit Completer(Keyboard& keyboard, CompletionMode mode = CompletionMode::plain)
        : keyboard_(keyboard), mode_(mode) {}

    // Completes the word at `cursor`; the console shows the change. Returns the new line and
    // cursor.
    //
    // The editor hands over its line with "~" already expanded. With `home_folded` set, the console
    // still shows the "~" and the editor folds the home directory back into "~" afterwards: the
    // console is then kept on the folded form, which matches the line the editor keeps. Otherwise
    // the console shows the line as it is, home directory included.
    //
    // The plain mode never reads a key. The cycling mode may end on a key it did not use: that
    // key comes back as the unconsumed key.
    //
    // `widths` (none: the table's) measures and gives the widths the terminal draws, for the
    // line and the popup.
    Completion complete_word(std::string line, int cursor, bool home_folded = false, TerminalWidths* widths = nullptr);

    DirCache& cache() { return cache_; }

private:
    Keyboard& keyboard_;
    CompletionMode mode_;
    DirCache cache_;
};
