// The shell's side of the directory finder.
#pragma once

#include <optional>
#include <string>

// The directory chosen for the name fragment (absolute path), or none. Loads the current
// drive's database (scanning the drive first when it has none) and lets the user choose in
// the list chooser when several directories match.
std::optional<std::string> find_directory(const std::string& name);
// Changes into a directory find_directory returned; reports one that is no longer there.
void enter_found_dir(const std::string& dir);
void builtin_qdx(const std::string& line);   // the "qdx" built-in
