// "cd" and "chdir" with an argument (or none). The other spellings ("cd..", "cd\x", "cd-",
// "cd~", a drive letter) are forms of the dispatcher's own.
#include <unistd.h>

#include <cstdio>

#include "base/drives.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/change_dir.h"
#include "interp/find_dir.h"

Outcome cd_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = path_argument(cl.argument);
    if (arg.empty()) {
        const std::string here = shell.cwd ? *shell.cwd : get_cwd();
        std::printf("%s\n", ::isatty(STDOUT_FILENO) ? visible(here).c_str() : here.c_str());
    } else if (arg == "-") {
        if (!shell.pcwd || !enter_directory(shell, *shell.pcwd)) return failure();
    } else if (!enter_directory(shell, arg)) {
        if (!shell.options.auto_finder) {
            err_printf("Cannot change to this directory: %s\n", visible(arg).c_str());
            return failure();
        }
        const auto found =
            find_directory(shell.keyboard, shell.alternate_screen, shell.drives, arg, false, &shell.widths);
        if (!found || !enter_found_dir(shell, *found)) return failure();
    }
    return {};
}
