// Start-up, options and the main loop.
#pragma once

#include <optional>
#include <string>

#include "interp/shell.h"

int kestrune_main(int argc, char** argv);
// Parses the options of KESTRUNE and then of the command line (see check_arguments); with no
// -s among them, the start-up settings file is read, when there is one.
Options check_env(Shell& shell, int argc, char** argv);
// Parses an argument vector ("+bc:oqs:twx:y"). Each option acts as it is met: the session's
// options so far are in force for the commands of -c, -x and -s, which run at once. The file
// `startup_settings` is read as -s would read it, before the first -c or -x command.
Options check_arguments(Shell& shell, int argc, char** argv,
                        std::optional<std::string> startup_settings = std::nullopt);
// Opens the history file the environment names and fills the history from it, unless the
// options end the run (-c).
void open_history_file(Shell& shell, int argc, char** argv);
// Makes the options the session's, including the switches the editor, completion and title
// read.
void apply_options(Shell& shell, const Options& options);
// Releases the tables and puts back the terminal's own title.
void cleanup(Shell& shell);
[[noreturn]] void exit_shell(Shell& shell, int status);  // cleanup, restore the terminal, end
