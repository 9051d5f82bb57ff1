// "cd" and "chdir" with an argument (or none). The other spellings ("cd..", "cd\x", "cd-",
// "cd~", a drive letter) are forms of the dispatcher's own.
#include <unistd.h>

#include <cstdio>

#include "base/drives.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/find_dir.h"

Outcome cd_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = path_argument(cl.argument);
    if (arg.empty()) {
        const std::string here = shell.cwd ? *shell.cwd : get_cwd();
        std::printf("%s\n", ::isatty(STDOUT_FILENO) ? visible(here).c_str() : here.c_str());
    } else if (arg == "-") {
        if (!shell.pcwd || changedir(shell.drives, *shell.pcwd) != 0) return failure();
        dir_entered(shell.drives);
    } else if (change_directory_to(shell, arg) != 0) {
        if (!shell.options.auto_finder) {
            err_printf("Cannot change to this directory: %s\n", visible(arg).c_str());
            return failure();
        }
        const auto found =
            find_directory(shell.keyboard, shell.alternate_screen, shell.drives, arg, false, &shell.widths);
        if (!found || !enter_found_dir(shell.drives, *found)) return failure();
    } else {
        dir_entered(shell.drives);
    }
    return {};
}
