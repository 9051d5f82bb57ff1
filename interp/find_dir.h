// The shell's side of the directory finder.
#pragma once

#include <optional>
#include <string>

// The directory chosen for the name fragment (absolute path), or none. Loads the current
// drive's database (scanning the drive first when it has none) and lets the user choose in
// the list chooser when several directories match. Directories found that are gone are taken
// out of the database and reported; `say_none` reports a name that matches nothing.
std::optional<std::string> findDir(const std::string& name, bool say_none = false);
// Changes into a directory findDir returned; reports one that is no longer there.
void enter_found_dir(const std::string& dir);
// To be called once the shell has entered a directory: its drive's database learns it.
void dir_entered();
void builtin_qdx(const std::string& line);   // the "qdx" built-in
