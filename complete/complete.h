// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

#include "complete/dir_cache.h"
#include "editor/line_editor.h"

// Plain; -t cycles through the matches in the line; -w offers them in a popup list.
enum class CompletionMode { plain, cycle, popup };

// File-name completion for a session: its mode, and the directory read it keeps for the next
// Tab.
class Completer {
public:
    explicit Completer(CompletionMode mode = CompletionMode::plain) : mode_(mode) {}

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
    // popup.
    Completion complete_word(std::string line, int cursor, const ShowLine& show = {}, TerminalWidths* widths = nullptr);

    DirCache& cache() { return cache_; }

private:
    CompletionMode mode_;
    DirCache cache_;
};
