// Drives are named directories, mapped by KESTRUNE_DRIVES ("c=/;h=/home/me"; default "c=/").
// Each drive remembers the directory the user was last in on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Drive {
    char letter;        // upper case
    std::string root;   // absolute directory, no trailing separator except for "/"
};

const std::vector<Drive>& drive_map();       // parsed once from the environment
void reload_drive_map();                     // re-read KESTRUNE_DRIVES (tests, "set")
const Drive* find_drive(char letter);        // case-insensitive; nullptr when unknown
char current_drive();                        // letter of the longest root prefixing the cwd, or 0
char drive_of(std::string_view abs_path);    // the same for any absolute path
std::string drive_root(char letter);         // "" when unknown
// Make the drive current, going back to where the user last was on it. 0 or -1.
int change_drive(char letter);
// Note that the process is now in `abs_path` (remembered per drive).
void remember_drive_dir(std::string_view abs_path);
// Where the user last was on a drive (its root at first); "" when the letter is unknown.
std::string drive_dir(char letter);

// Turns one of the shell's own path arguments into a native path: "X:" is the drive's
// remembered directory, "X:rest" is relative to it, "X:\rest" and "X:/rest" start at the
// drive's root, a leading backslash is the current drive's root, and every backslash is a
// separator. A letter outside the map is no drive, so "q:x" stays a plain name. None when the
// path needs a drive that does not exist (a leading backslash outside every drive).
std::optional<std::string> resolve_drive_path(std::string_view path);
