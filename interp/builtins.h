// The shell's built-in commands. Each handles its line completely, history recording included.
#pragma once

#include <string>

void builtin_clear(const std::string& line);
void builtin_help(const std::string& line);
void builtin_set(const std::string& line);
void builtin_rd(std::string line);
void builtin_kill(const std::string& line);
void builtin_which(const std::string& line);
void builtin_source(const std::string& line);
void builtin_verify(const std::string& line);
void builtin_title(const std::string& line);
// Environment: BEGINLIBPATH/ENDLIBPATH kept by the shell, applied to programs it starts.
std::string shell_getenv(const std::string& name);   // "" when unset
void apply_library_path();                           // LD_LIBRARY_PATH for the next program
