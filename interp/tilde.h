// Tilde expansion, executable search and process kill.
#pragma once

#include <string>
#include <string_view>

// Every "~" replaced by HOME; the text unchanged when there is none or HOME is unset
// (then "Cannot process ~ - HOME undefined" is reported).
std::string twiddle_sub(std::string_view text);
// 1 when an executable is found; then name holds its full path.
int locate_pathed_executable(std::string& name);
void kill_process(std::string_view arg);
