// "jobs": the stopped and background jobs.
#include "interp/builtins/builtins.h"

Outcome jobs_builtin(Shell& shell, const DispatchContext&, const CommandLine&) {
    if (!begin_job_command(shell, "jobs", Needs::control)) return failure();
    shell.jobs.list();
    return {};
}
