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
};

// Reads a line into `line`. Returns only with a line (possibly empty); ends the shell itself
// on Ctrl-D at an empty line, Alt-X, or the end of input.
void ngets(std::string& line);
