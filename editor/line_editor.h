// Reads one command line with the editing keys.
#pragma once

#include <string>

// Reads a line into `line`. Returns only with a line (possibly empty); ends the shell itself
// on Ctrl-D at an empty line, Alt-X, or the end of input.
void ngets(std::string& line);
