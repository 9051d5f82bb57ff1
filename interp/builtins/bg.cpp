// "bg [%N]": a stopped job goes on without the terminal.
#include "base/util.h"
#include "interp/builtins/builtins.h"

Outcome bg_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (!shell.jobs.enabled()) {
        err_printf("bg: no job control\n");
        return {};
    }
    shell.jobs.report();
    Job* job = shell.jobs.find(cl.argument);
    if (job == nullptr) {
        err_printf("bg: no such job\n");
        return {};
    }
    shell.jobs.background(*job);
    return {};
}
