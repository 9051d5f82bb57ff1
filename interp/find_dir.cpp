#include "interp/find_dir.h"

#include <cstdio>
#include <vector>

#include "base/drives.h"
#include "base/interrupt.h"
#include "base/util.h"
#include "editor/chooser.h"
#include "editor/history.h"
#include "finder/dbupdate.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "interp/change_dir.h"
#include "terminal/terminal.h"

ScanTerminal::ScanTerminal() {
    terminal_restore();
    terminal_quiet();
}

ScanTerminal::~ScanTerminal() { terminal_restore(); }

std::optional<std::string> find_directory(Keyboard& keyboard, AlternateScreen& alternate,
                                          const Drives& drives, const std::string& name, bool say_none,
                                          TerminalWidths* widths) {
    DirList found;
    {
        const ScanTerminal scan;  // the lookup scans a drive that has no database yet
        if (!lookup_present_dirs(drives, name, found, stdout, nullptr)) return std::nullopt;
    }
    if (found.empty()) {
        if (interrupted()) return std::nullopt;  // the user stopped it: nothing to say
        if (say_none) say_no_match(name);
        return std::nullopt;
    }
    // Entries are relative to the drive's directory; the user is shown and sent absolute paths.
    const std::string root = drives.root(drives.current());
    const std::string base = root == "/" ? std::string() : root;
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) paths.push_back(base + std::string(found[i]));
    found.clear();
    if (paths.size() == 1) return std::move(paths.front());
    const int chosen = choose_from_list(keyboard, alternate, paths, ListStart::first, widths);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= paths.size()) return std::nullopt;
    return std::move(paths[static_cast<std::size_t>(chosen)]);
}

bool enter_found_dir(Shell& shell, const std::string& dir) {
    // Entered by the path itself, never dispatched as a line: a directory that vanished or
    // was swapped for something else since it was found must not become a command.
    if (enter_directory(shell, dir, DirPath::Found)) return true;
    err_printf("Cannot change to this directory: %s\n", visible(dir).c_str());
    return false;
}
