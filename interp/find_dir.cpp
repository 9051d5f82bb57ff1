#include "interp/find_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "editor/chooser.h"
#include "editor/history.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "interp/dispatch.h"
#include "base/drives.h"
#include "terminal/terminal.h"
#include "base/util.h"

namespace {

// A scan may run: with the terminal in its own mode, Ctrl-C is the interrupt that stops it
// (in raw mode it would only be a byte waiting to be read after the scan).
void allow_interrupt() { terminal_restore(); }

// True when the dispatcher, given the path as a line, takes it for exactly this directory. A
// quote, a backslash, "$*", a trailing blank or a colon as second character would make it
// read the line otherwise, and a line that is no directory goes on to the command processor:
// a directory name, or a line of a stale or planted database, must never run as a command.
bool dispatches_as_itself(const std::string& dir) {
    if (dir.size() < 2 || dir[0] != '/') return false;
    if (dir.find_first_of("\"\\") != std::string::npos || dir.find("$*") != std::string::npos) return false;
    if (dir[1] == ':' || is_ws(static_cast<unsigned char>(dir.back()))) return false;
    return is_dir2(dir) == 1;
}

}  // namespace

std::optional<std::string> findDir(const std::string& name) {
    allow_interrupt();
    DirList found;
    if (!lookup_dirs(name, found, stdout) || found.empty()) return std::nullopt;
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
    if (dispatches_as_itself(dir)) {
        nsystem_unrecorded(dir);
        return;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (::chdir(dir.c_str()) == 0) remember_drive_dir(get_cwd());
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
            rescanDir(arg[0], stdout);
        } else if (auto dir = findDir(arg)) {
            enter_found_dir(*dir);
        }
    }
    add_history(line);
}
