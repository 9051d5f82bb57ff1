// The single entry for every command line: decides what a line is and acts on it.
#pragma once

#include <string>

// -1 only when the line reached the launch step and the program returned non-zero; else 0.
int nsystem(std::string line);
// Dispatches a line the shell produced itself, with history recording off for it.
int nsystem_unrecorded(std::string line);
