// Completion of the word under the cursor: the sources that apply to the word give candidates
// (complete/sources.h), one choice decides what the Tab does with them (complete/choice.h), and
// the editor is handed the result to show. Nothing here draws or reads a key.
#pragma once

#include <string>

#include "base/drives.h"
#include "complete/choice.h"
#include "complete/commands.h"
#include "complete/dir_cache.h"
#include "editor/line_editor.h"

// Completion for a session: its mode, the directory read and the PATH listing it keeps for
// the next Tab, and where the shell's own command names come from. A drive letter in a word
// goes through `drives`, which must outlive the completer.
class Completer {
public:
    explicit Completer(const Drives& drives, CompletionMode mode = CompletionMode::plain)
        : drives_(drives), mode_(mode) {}

    // Completes the word at `cursor`: what the editor is to show.
    //
    // The editor hands over its line with "~" already expanded, and folds the home directory
    // back into "~" afterwards. `tab_again`: the key before this Tab was a Tab; in plain mode,
    // when that one left the word ambiguous on this same line, this one lists the candidates.
    CompletionReply complete_word(std::string line, int cursor, bool tab_again = false);

    // The built-ins and aliases offered on the command word, besides the programs along PATH.
    void set_command_names(CommandNames names) { commands_ = std::move(names); }

    DirCache& cache() { return cache_; }
    PathPrograms& programs() { return programs_; }

private:
    CompletionReply reply_for(const std::string& line, int cursor, bool list_now);

    const Drives& drives_;
    CompletionMode mode_;
    DirCache cache_;
    CommandNames commands_;
    PathPrograms programs_;
    // What the last Tab left, for the next one to tell whether it lists.
    bool ambiguous_ = false;
    std::string last_line_;
    int last_cursor_ = -1;
};
