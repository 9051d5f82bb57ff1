#include "interp/tilde.h"

std::string twiddle_sub(std::string_view text) { return std::string(text); }
int locate_pathed_executable(std::string&) { return 0; }
void kill_process(std::string_view) {}
