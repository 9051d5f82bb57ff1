// The shell's side of the directory finder.
#pragma once

#include <optional>
#include <string>

#include "base/drives.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"

// The directory chosen for the name fragment (absolute path), or none. Loads the current
// drive's database (scanning the drive first when it has none) and lets the user choose in
// the list chooser when several directories match. Directories found that are gone are taken
// out of the database and reported; `say_none` reports a name that matches nothing. `widths`
// as measured on the terminal, for the chooser (none: the table's).
std::optional<std::string> find_directory(Keyboard& keyboard, const Drives& drives, const std::string& name,
                                          bool say_none = false, TerminalWidths* widths = nullptr);
// Changes into a directory find_directory returned; reports one that is no longer there.
bool enter_found_dir(Drives& drives, const std::string& dir);
// A scan may run: with the terminal in its own mode, Ctrl-C is the interrupt that stops it
// (in raw mode it would only be a byte waiting to be read after the scan).
void allow_interrupt();
// To be called once the shell has entered a directory: its drive's database learns it.
void dir_entered(const Drives& drives);
