// "which": an alias's text, or the program a command word runs.
#include <cstdio>

#include "base/util.h"
#include "interp/alias.h"
#include "interp/builtins/builtins.h"
#include "interp/path_search.h"

// An alias is looked up before PATH, so it hides a program of the same name.
Outcome which_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = unquote_path(cl.argument);
    Outcome out;
    if (arg.empty()) {
        std::printf("which <executable>?\n");
        out = failure();
    } else if (const Alias* alias = find_alias(shell.aliases, arg)) {
        std::printf("%s is aliased to '%s'", visible(arg).c_str(), visible(alias->text).c_str());
    } else {
        // The search puts the path it finds into its argument, so a copy keeps arg intact for the
        // failure message.
        std::string found = arg;
        if (locate_pathed_executable(found)) {
            std::printf("%s", visible(found).c_str());
        } else {
            std::printf("%s: cannot locate executable in path", visible(arg).c_str());
            out = failure();
        }
    }
    // Ends the output of the alias and program branches; after the usage text it adds a blank
    // line.
    std::printf("\n");
    return out;
}
