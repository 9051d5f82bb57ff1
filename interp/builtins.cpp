#include "interp/builtins.h"

#include <cstdlib>

void builtin_clear(const std::string&) {}
void builtin_help(const std::string&) {}
void builtin_set(const std::string&) {}
void builtin_rd(std::string) {}
void builtin_kill(const std::string&) {}
void builtin_which(const std::string&) {}
void builtin_source(const std::string&) {}
void builtin_verify(const std::string&) {}
void builtin_title(const std::string&) {}
std::string shell_getenv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}
void apply_library_path() {}
