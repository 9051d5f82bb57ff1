// "kill <pid>".
#include <cstdio>

#include "interp/builtins/builtins.h"
#include "interp/kill.h"

Outcome kill_builtin(Shell&, const DispatchContext&, const CommandLine& cl) {
    if (cl.argument.empty()) {
        std::printf("kill <pid>?\n");
        return failure();
    }
    // The result is held until the newline is out, so a sent and a failed kill both print it.
    const bool sent = kill_process(cl.argument);
    std::printf("\n");
    return sent ? Outcome() : failure();
}
