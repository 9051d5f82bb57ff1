// Running programs through the command processor.
#pragma once

#include <string>
#include <string_view>

// Runs a line through the command processor; returns its status (128+signal, -1 if it cannot
// be started). Lines "detach CMD" and "start /F CMD" start CMD in a session of its own.
int execute(std::string_view line);
bool is_windowed_program(std::string_view path);
// The dispatcher's last step: runs the line, records it, writes "\n". Returns -1 when the
// program returned non-zero, else 0.
int launch_step(const std::string& line, const std::string& word);
// The "line names a directory" case when a program of that name exists (full path given).
void run_program_named_like_dir(const std::string& line, const std::string& full_path);
