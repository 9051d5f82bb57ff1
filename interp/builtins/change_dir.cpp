// The directory change of the cd forms.
#include <sys/stat.h>

#include "base/util.h"
#include "interp/builtins/builtins.h"

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

int change_directory_to(Shell& shell, std::string_view path) {
    std::string_view up = path;
    while (up.size() > 2 && is_separator(up.back())) up.remove_suffix(1);
    // A directory removed under the shell has no ".." of its own worth going to (its parent
    // may be gone too): the nearest folder above where the shell was that still exists.
    if (up != ".." || !get_cwd().empty() || !shell.cwd || shell.cwd->empty() || (*shell.cwd)[0] != '/')
        return changedir(shell.drives, path);
    std::string dir = *shell.cwd;
    while (dir != "/") {
        const std::size_t slash = dir.rfind('/');
        dir = slash == 0 ? std::string("/") : dir.substr(0, slash);
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return changedir(shell.drives, dir);
    }
    return -1;
}
