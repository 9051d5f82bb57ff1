// Start-up, options and the main loop.
#pragma once

#include "interp/shell.h"

int kestrune_main(int argc, char** argv);
// Parses the options of KESTRUNE and then of the command line (see check_arguments).
Options check_env(Shell& shell, int argc, char** argv);
// Parses an argument vector ("+bc:oqs:twx:y"). Each option acts as it is met: the session's
// options so far are in force for the commands of -c, -x and -s, which run at once.
Options check_arguments(Shell& shell, int argc, char** argv);
// Makes the options the session's, including the switches the editor, completion and title
// read.
void apply_options(Shell& shell, const Options& options);
// Releases the tables and puts back the terminal's own title.
void cleanup(Shell& shell);
[[noreturn]] void exit_shell(Shell& shell, int status);   // cleanup, restore the terminal, end
