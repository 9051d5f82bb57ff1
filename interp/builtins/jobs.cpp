// "jobs": the stopped and background jobs.
#include "base/util.h"
#include "interp/builtins/builtins.h"

Outcome jobs_builtin(Shell& shell, const DispatchContext&, const CommandLine&) {
    if (!shell.jobs.enabled()) {
        err_printf("jobs: no job control\n");
        return failure();
    }
    shell.jobs.report();
    shell.jobs.list();
    return {};
}
