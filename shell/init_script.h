// "kestrune --init SHELL": the function qd that bash, zsh and fish take from
// eval "$(kestrune --init bash)" or "kestrune --init fish | source".
#pragma once

#include <optional>
#include <string_view>

// The text for that shell, or none for a shell without one.
std::optional<std::string_view> init_script(std::string_view shell_name);

// Prints the text on standard output and returns 0; for an unknown shell prints nothing there,
// says so on standard error (naming `program`) and returns 2.
int print_init_script(std::string_view shell_name, const char* program);
