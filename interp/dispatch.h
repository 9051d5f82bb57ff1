// The single entry for every command line: decides what a line is and acts on it.
#pragma once

#include <string>
#include <string_view>

#include "interp/context.h"
#include "interp/shell.h"

// Thrown by the dispatcher for the line "exit", from however deep a settings file, alias or
// option it came; the shell's main loop catches it and ends the process.
struct ShellExit {
    int status = 0;
};

// The line that ends the shell: "exit" in any case, blanks around it allowed.
bool is_exit_line(std::string_view line);

// Adds the line to the history unless the context says it is not recorded.
void record(Shell& shell, const DispatchContext& context, const std::string& line);

// Decides what the line is and acts on it. Nested dispatches go through shell.dispatch, which
// is this function unless a test or fuzz target put its own in its place.
Outcome dispatch_line(Shell& shell, const DispatchContext& context, std::string line);
// A line typed at the prompt or given with -c or -x.
inline Outcome dispatch_line(Shell& shell, std::string line) {
    return dispatch_line(shell, DispatchContext(), std::move(line));
}
