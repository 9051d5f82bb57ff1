// The single entry for every command line: decides what a line is and acts on it.
#pragma once

#include <string>

// Thrown by the dispatcher for the line "exit", from however deep a settings file, alias or
// option it came; the shell's main loop catches it and ends the process.
struct ShellExit {
    int status = 0;
};

// -1 only when the line reached the launch step and the program returned non-zero; else 0.
int dispatch_line(std::string line);
// Dispatches a line the shell produced itself, with history recording off for it.
int nsystem_unrecorded(std::string line);
