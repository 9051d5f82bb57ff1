// The shell's built-in commands. Each handles its line completely, history recording included.
#pragma once

#include <optional>
#include <string>
#include <string_view>

void builtin_clear(const std::string& line);
void builtin_help(const std::string& line);
void builtin_set(const std::string& line);
void builtin_rd(std::string line);
void builtin_kill(const std::string& line);
void builtin_which(const std::string& line);
void builtin_source(const std::string& line);
void builtin_verify(const std::string& line);
void builtin_title(const std::string& line);
// A path argument of the shell's own commands (cd, source, alias -w): quotes removed and "~"
// expanded. Where it holds a pair of single quotes, as completion writes a name, "~" is
// expanded only outside quotes, as sh does, so a quoted name that begins with one stays a name.
std::string path_argument(std::string_view text);
// Environment: BEGINLIBPATH/ENDLIBPATH kept by the shell, applied to programs it starts.
std::string shell_getenv(const std::string& name);   // "" when unset
void apply_library_path();                           // LD_LIBRARY_PATH for the next program

// Longest assignment "set" takes after its %-references are expanded.
inline constexpr std::size_t kAssignmentMax = 1023;
// The assignment with every %NAME% replaced by the variable's value (an unset one stays as
// %NAME% upper-cased; an unclosed "%" stays as typed). None when longer than kAssignmentMax.
std::optional<std::string> expand_set_references(std::string_view assignment);
// LD_LIBRARY_PATH for the begin path, the inherited value and the end path (";" becomes ":",
// empty parts dropped).
std::string compose_library_path(std::string_view begin, std::string_view inherited,
                                 std::string_view end);
