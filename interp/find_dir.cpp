#include "interp/find_dir.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "editor/chooser.h"
#include "editor/history.h"
#include "finder/dbupdate.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "base/drives.h"
#include "terminal/terminal.h"
#include "base/util.h"

namespace {

// A scan may run: with the terminal in its own mode, Ctrl-C is the interrupt that stops it
// (in raw mode it would only be a byte waiting to be read after the scan).
void allow_interrupt() { terminal_restore(); }

}  // namespace

std::optional<std::string> findDir(const std::string& name, bool say_none) {
    allow_interrupt();
    DirList found;
    if (!lookup_present_dirs(name, found, stdout, nullptr)) return std::nullopt;
    if (found.empty()) {
        if (say_none) say_no_match(name);
        return std::nullopt;
    }
    // Entries are relative to the drive's directory; the user is shown and sent absolute paths.
    const std::string root = drive_root(current_drive());
    const std::string base = root == "/" ? std::string() : root;
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) paths.push_back(base + std::string(found[i]));
    found.clear();
    if (paths.size() == 1) return std::move(paths.front());
    const int chosen = window(paths, 0);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= paths.size()) return std::nullopt;
    return std::move(paths[static_cast<std::size_t>(chosen)]);
}

void enter_found_dir(const std::string& dir) {
    // Entered by the path itself, never dispatched as a line: a directory that vanished or
    // was swapped for something else since it was found must not become a command.
    if (::chdir(dir.c_str()) != 0) {
        err_printf("Cannot change to this directory: %s\n", visible(dir).c_str());
        return;
    }
    remember_drive_dir(get_cwd());
    dir_entered();
}

void dir_entered() {
    const std::string here = get_cwd();
    add_dir_to_db(0, here);
}

void builtin_qdx(const std::string& line) {
    const std::string word = get_first_token(line);
    std::size_t skip = word.size();
    if (!line.empty() && line[0] == '"') skip += 2;   // the quotes around a quoted command word
    std::string arg = trim(skip < line.size() ? std::string_view(line).substr(skip) : std::string_view());
    if (arg.empty()) {
        std::printf("qdx what?\n");
    } else {
        rid_quotes(arg);
        arg = trim(arg);
        if (arg.size() == 2 && arg[1] == ':') {
            allow_interrupt();
            if (rescanDir(arg[0], stdout) == ScanStatus::NoDrive) say_no_drive(arg[0]);
        } else if (!current_drive()) {
            say_off_drives();
        } else if (auto dir = findDir(arg, true)) {
            enter_found_dir(*dir);
        }
    }
    add_history(line);
}
