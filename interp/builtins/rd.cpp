// "rd" and "rmdir": /bin/sh's rmdir (sh has no "rd", and no command of either name in capitals).
#include <cstdio>

#include "interp/builtins/builtins.h"
#include "interp/launch.h"

Outcome rd_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    std::string line = cl.raw;
    std::string rest = cl.rest;
    // "rd x\" names the directory x; the line is recorded without the backslash too.
    if (!line.empty() && line.back() == '\\') {
        line.pop_back();
        if (!rest.empty()) rest.pop_back();
    }
    Outcome out;
    out.status = execute(shell, "rmdir" + rest);
    out.recorded_as = line;
    std::printf("\n");
    return out;
}
