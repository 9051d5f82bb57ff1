// "verify": the write-verification switch (the shell's own; Linux has none).
#include <cstdio>

#include "base/util.h"
#include "interp/builtins/builtins.h"

Outcome verify_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = unquote_path(cl.argument);
    Outcome out;
    if (arg.empty()) {
        std::printf(shell.verify ? "VERIFY is on.\n" : "VERIFY is off.\n");
    } else if (iequals(arg, "on")) {
        shell.verify = true;
    } else if (iequals(arg, "off")) {
        shell.verify = false;
    } else {
        out = failure();  // neither: nothing done, and nothing said
    }
    std::printf("\n");
    return out;
}
