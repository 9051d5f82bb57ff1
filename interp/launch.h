// Running programs through the command processor.
#pragma once

#include <string>
#include <string_view>

#include "interp/command_line.h"
#include "interp/dispatch.h"

// Runs a line through the shell's launcher; returns its status (128+signal, -1 if it cannot
// be started). Lines "detach CMD" and "start /F CMD" start CMD in a session of its own. A
// program that stops is listed as `shown`, the line as the user wrote it (`line` when empty).
int execute(Shell& shell, std::string_view line, std::string_view shown = {});
// Runs a line the shell composed itself, every name in it already quoted for sh, as it stands:
// no "~" in a quoted name is expanded.
int execute_composed(Shell& shell, const std::string& line, std::string_view shown = {});
// The name shown in the title while a program runs: the program word after its last
// separator, cut to the length of the program-name field.
std::string program_name(std::string_view line);
// A program that opens windows of its own: it gets a session of its own.
bool is_windowed_program(std::string_view path);
// The dispatcher's last step: runs the line and writes "\n".
Outcome launch_step(Shell& shell, const DispatchContext& context, const CommandLine& cl);
// The "line names a directory" case when a program of that name exists (full path given).
int run_program_named_like_dir(Shell& shell, const std::string& line, const std::string& full_path);
