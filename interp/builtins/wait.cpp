// "wait [%N|PID ...]": until the jobs named (every running one, when none is) end or stop.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/util.h"
#include "interp/builtins/builtins.h"

Outcome wait_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    // Without job control there are no jobs: "wait" alone has nothing to wait for, as in sh.
    begin_job_command(shell, "wait", Needs::nothing);
    std::vector<int> numbers;
    bool all_found = true;
    for (const std::string& word : space_words(cl.argument)) {
        const Job* job = named_job(shell, "wait", word, Said::with_word, Names::specs_and_pids);
        if (job == nullptr) {
            all_found = false;
            continue;
        }
        numbers.push_back(job->number);
    }
    const bool waited_for_all = numbers.empty() && all_found;
    if (waited_for_all) numbers = shell.jobs.running();
    std::fflush(stdout);  // the line's newline before anything the jobs write
    const int status = shell.jobs.wait_for(numbers);
    if (status == 128 + SIGINT) std::fputs("\n", stdout);  // the next prompt below the ^C
    if (!all_found) return failure();
    Outcome out;
    // "wait" alone gives 0 once every job has ended, as in sh; an interrupt says so. It is
    // the waited programs' result, so "$r" shows it too.
    out.status = waited_for_all && status != 128 + SIGINT ? 0 : status;
    shell.program_status = *out.status;
    return out;
}
