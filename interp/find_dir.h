// The shell's side of the directory finder.
#pragma once

#include <optional>
#include <string>

#include "base/drives.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"
#include "terminal/window.h"

struct Shell;

// The directory chosen for the name fragment (absolute path), or none. Loads the current
// drive's database (scanning the drive first when it has none) and lets the user choose in
// the list chooser when several directories match. Directories found that are gone are taken
// out of the database and reported; `say_none` reports a name that matches nothing.
// `alternate` and `widths` (none: the table's) for the chooser, as for every list window.
std::optional<std::string> find_directory(Keyboard& keyboard, AlternateScreen& alternate,
                                          const Drives& drives, const std::string& name,
                                          bool say_none = false, TerminalWidths* widths = nullptr);
// Changes into a directory find_directory returned; reports one that is no longer there.
bool enter_found_dir(Shell& shell, const std::string& dir);
// While it lives, a scan may run: the terminal is in its own mode, so that Ctrl-C is the
// interrupt that stops the scan (in raw mode it would only be a byte waiting to be read
// after it), and echoes nothing, so that neither the terminal's "^C" nor a key typed ahead
// lands in the progress row. The echo comes back when it goes; the modes saved for the next
// program are not touched (the signals that end the shell put those back).
class ScanTerminal {
public:
    ScanTerminal();
    ~ScanTerminal();
    ScanTerminal(const ScanTerminal&) = delete;
    ScanTerminal& operator=(const ScanTerminal&) = delete;
};
