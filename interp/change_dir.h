// Every change of the shell's directory: the cd forms, the drive changes, a line that names a
// directory, and the finder's entering what it found all go through enter_directory.
#pragma once

#include <string_view>

struct Shell;

// How the path to enter was given.
enum class DirPath {
    // Written by the user, and read as the shell's commands read a path (changedir in
    // base/util): drive forms, a backslash as a separator unless a directory of that very name
    // exists. ".." out of a directory removed under the shell goes to the nearest folder above
    // where the shell was that still exists (the removed one has no ".." worth going to).
    Typed,
    // Found by the finder: entered by the path as it stands, never read as a form, so that a
    // directory that went since it was found cannot send the shell somewhere else.
    Found,
};

// Changes the shell's directory to `path`, notes where it went on its drive, and tells the
// drive's directory database. False, with nothing said, when it cannot be entered.
bool enter_directory(Shell& shell, std::string_view path, DirPath how = DirPath::Typed);
