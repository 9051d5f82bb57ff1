#include "interp/change_dir.h"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/util.h"
#include "finder/dbupdate.h"
#include "interp/shell.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The folder ".." leads to from a directory removed under the shell ("" when none is left);
// none when `path` is no "..", or the shell's directory is still there (or its last name is
// not known): then it is an ordinary path.
std::optional<std::string> above_removed(const Shell& shell, std::string_view path) {
    std::string_view up = path;
    while (up.size() > 2 && is_separator(up.back())) up.remove_suffix(1);
    if (up != ".." || !get_cwd().empty() || !shell.cwd || shell.cwd->empty() || (*shell.cwd)[0] != '/')
        return std::nullopt;
    std::string dir = *shell.cwd;
    while (dir != "/") {
        const std::size_t slash = dir.rfind('/');
        dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    }
    return "";
}

}  // namespace

bool enter_directory(Shell& shell, std::string_view path, DirPath how) {
    bool ok = false;
    if (how == DirPath::Found) {
        ok = shell.drives.enter(std::string(path)) == 0;
    } else if (const std::optional<std::string> above = above_removed(shell, path)) {
        ok = !above->empty() && changedir(shell.drives, *above) == 0;
    } else {
        ok = changedir(shell.drives, path) == 0;
    }
    if (ok) add_dir_to_db(shell.drives, 0, get_cwd());
    return ok;
}
