// Executable and data-file search.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The program sh would run for a command word: a name with a "/" as it stands, any other along
// PATH, itself first and then with each program extension. Only executable regular files
// count. 1 when found; then name holds its full path.
int locate_pathed_executable(std::string& name);
// A data file for an association: the name with each program extension, in the current
// directory first and then along PATH; readable regular files count. 1 and the full path.
int locate_data_file(std::string& name);
// The file at `path` is one that only the user or root could have written or put there, as
// base/user_files.h open_trusted_file judges one: the user's or root's, writable by no one
// else, not a link, in folders no one else may change. Checked on the file opened.
bool trusted_data_file(const std::string& path);
// Whether /bin/sh has a command of exactly this name: one of its own words or built-ins, or
// an executable file of that name where it looks.
bool sh_has_command(const std::string& word);
// One of /bin/sh's reserved words or built-ins, which it runs without looking for a file.
bool is_sh_word(std::string_view word);
// The extensions the executable search tries after a name itself, in order (".com", ...).
std::span<const char* const> program_extensions();
