// Reads one command line with the editing keys.
#pragma once

#include <optional>
#include <string>

// What a completion leaves: the line, the cursor in it, and a key it read but did not use
// (the key that ended a cycle), which the editor then takes as typed.
struct Completion {
    std::string line;
    int cursor = 0;
    std::optional<int> unconsumed_key;
    bool out_of_memory = false;   // reported; the shell must end
};

// Why the editor returned.
enum class LineEnd {
    line,           // a line was entered (possibly empty)
    end_of_input,   // the keyboard has no more to give
    exit,           // Ctrl-D at an empty line, Alt-X, or no memory left for a completion
};

// Reads a line into `line`. Anything but LineEnd::line means the shell should end now.
LineEnd ngets(std::string& line);
