// The system command processor: EMXSHELL, else COMSPEC, else /bin/sh, run as "PROG -c LINE".
#pragma once

#include <string>
#include <string_view>

#include "interp/shell.h"

std::string command_processor();
// Runs the line and waits, with the terminal in its normal mode and SIGINT/SIGQUIT ignored.
// Exit status, 128+signal, or -1 when the command processor cannot be started.
// With `jobs` taking part, the program gets a process group of its own and the terminal, and
// is listed as `shown` when it stops (the line itself when empty).
int run_command_processor(std::string_view line, const LibraryPaths& paths, Jobs* jobs = nullptr,
                          std::string_view shown = {});
// Starts the line as a background job of `jobs`, listed as `shown`: a process group of its own
// that the terminal is not given. Without job control (or with no room for another job) it
// starts detached. The pid, or -1.
long start_job(std::string_view line, const LibraryPaths& paths, Jobs& jobs, std::string_view shown);
// Starts the line in a new session with no terminal; returns the pid or -1. Never leaves zombies.
long start_detached(std::string_view line, const LibraryPaths& paths);
