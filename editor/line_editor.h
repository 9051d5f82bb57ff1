// Reads one command line with the editing keys.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/history.h"
#include "terminal/key.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"

// What a completion leaves: the line, the cursor in it, and a key it read but did not use
// (the key that ended a cycle), which the editor then takes as typed.
struct Completion {
    std::string line;
    int cursor = 0;
    std::optional<Key> unconsumed_key;
    bool out_of_memory = false;  // reported; the shell must end
    bool relisted = false;       // a listing left the cursor on a fresh row below the line:
                                 // the prompt and the line are to be drawn again
};

// Shows a state of the line while a completion runs (each candidate of a cycle): the line
// and the cursor in it, in the form the completion works on.
using ShowLine = std::function<void(const std::string& line, int cursor)>;

// Why the editor returned.
enum class LineEnd {
    line,          // a line was entered (possibly empty)
    end_of_input,  // the keyboard has no more to give
    exit,          // Ctrl-D at an empty line, Alt-X, or no memory left for a completion
};

// Where the prompt printed before the line left the cursor.
struct PromptPlace {
    int end_column = 0;        // the cursor's column after the prompt
    std::string last_row;      // the prompt's text after its last line break
    int last_row_columns = 0;  // the column after that row on a screen wide enough for it
};

// What the editor takes from the layers above it.
struct EditorHooks {
    PromptPlace prompt;
    History* history = nullptr;  // browsed with the arrow keys and the popup; none: no history
    std::function<std::string(std::string_view)> expand_tilde;  // every "~" made HOME
    // Completes the word at the cursor and gives back the line and the cursor; the editor shows
    // them. A completion that keeps reading keys shows its steps with `show`. `tab_again`: the
    // key before this Tab was a Tab.
    std::function<Completion(std::string line, int cursor, const ShowLine& show, TerminalWidths* widths,
                             bool tab_again)>
        complete;
    std::function<PromptPlace()> reprint_prompt;  // the prompt again, on the cursor's row
    // The widths the terminal draws, measured as clusters of new classes come; none: the
    // table's widths.
    TerminalWidths* widths = nullptr;
    // The lines saved by earlier sessions, oldest first, for Ctrl-R; none: the session's only.
    std::function<std::vector<std::string>()> saved_history_entries;
};

// The editor of a session: what outlives one line.
class LineEditor {
public:
    // `insert_by_default` (-o clears it): the mode, insert or overwrite, each line starts in.
    explicit LineEditor(Keyboard& keyboard, bool insert_by_default = true)
        : keyboard_(keyboard), insert_by_default_(insert_by_default) {}

    // Reads a line into `line`. Anything but LineEnd::line means the shell should end now.
    LineEnd read_command_line(std::string& line, const EditorHooks& hooks);

private:
    Keyboard& keyboard_;
    bool insert_by_default_;
    std::deque<std::string> queued_;  // the lines of a paste after the one it put in the editor
    std::string killed_;              // the text deleted last, for Ctrl-Y
};
