// Reads one command line with the editing keys.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/highlight.h"
#include "editor/history.h"
#include "editor/suggest.h"
#include "terminal/key.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"
#include "terminal/window.h"

// A line and a cursor (a byte index) in it.
struct PlacedLine {
    std::string line;
    int cursor = 0;
};

// What a Tab gives the editor to show. The completion only computes it; the editor draws it,
// reads the keys of a cycle and opens the popup. Lines are in the form the completion works on
// (the editor's line with "~" expanded); the editor folds the home directory back.
struct CompletionReply {
    enum class Show : std::uint8_t {
        line,     // `now`, changed or not
        listing,  // `now`, with the candidates listed below it and the prompt drawn again
        cycle,    // each Tab, this one first, shows the next candidate in the line
        popup,    // the candidates in a list window; the one chosen goes in
    };
    Show show = Show::line;
    PlacedLine now;  // listing, cycle, popup: the line with nothing inserted
    bool bell = false;
    bool out_of_memory = false;                             // reported; the shell must end
    std::shared_ptr<const std::vector<std::string>> names;  // listing, cycle, popup: the candidates
    std::function<PlacedLine(std::size_t)> place;           // cycle, popup: the line with candidate i
    std::function<int(Keyboard&, AlternateScreen&, TerminalWidths*)>
        pick;  // popup: the index chosen, -1 for none
};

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
    // Completes the word at the cursor (the line with "~" expanded); the editor shows the reply.
    // `tab_again`: the key before this Tab was a Tab.
    std::function<CompletionReply(std::string line, int cursor, bool tab_again)> complete;
    std::function<PromptPlace()> reprint_prompt;  // the prompt again, on the cursor's row
    // The widths the terminal draws, measured as clusters of new classes come; none: the
    // table's widths.
    TerminalWidths* widths = nullptr;
    // The lines saved by earlier sessions and other shells, oldest first, for Ctrl-R and the
    // suggestion; none: the session's only. The list lives on until the next call.
    std::function<const std::vector<std::string>&()> saved_history_entries;
    // What a command word names, for its colour; none: command words are not coloured.
    CommandWordJudge* command_words = nullptr;
};

// The editor of a session: what outlives one line.
class LineEditor {
public:
    // `insert_by_default` (-o clears it): the mode, insert or overwrite, each line starts in.
    // The popups open over the terminal `alternate` describes.
    LineEditor(Keyboard& keyboard, AlternateScreen& alternate, bool insert_by_default = true)
        : keyboard_(keyboard), alternate_(alternate), insert_by_default_(insert_by_default) {}

    // Reads a line into `line`. Anything but LineEnd::line means the shell should end now.
    LineEnd read_command_line(std::string& line, const EditorHooks& hooks);

private:
    Keyboard& keyboard_;
    AlternateScreen& alternate_;
    bool insert_by_default_;
    std::deque<std::string> queued_;  // the lines of a paste after the one it put in the editor
    std::string killed_;              // the text deleted last, for Ctrl-Y
    HistorySuggester suggester_;      // its index of the saved entries grows from line to line
};
