// "fg [%N]": a job back in the foreground, with the terminal, its modes and its title.
#include <cstdio>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/launch.h"
#include "terminal/title.h"

Outcome fg_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (!shell.jobs.enabled()) {
        err_printf("fg: no job control\n");
        return {};
    }
    shell.jobs.report();
    Job* job = shell.jobs.find(cl.argument);
    if (job == nullptr) {
        err_printf("fg: no such job\n");
        return {};
    }
    show_title(shell.keyboard, shell.terminal_title, program_name(job->line));
    Outcome out;
    out.status = shell.jobs.foreground(*job);
    shell.program_status = *out.status;  // the job's program ended (or stopped) here
    show_title(shell.keyboard, shell.terminal_title, shell.title.text);
    std::fputs("\n", stdout);
    return out;
}
