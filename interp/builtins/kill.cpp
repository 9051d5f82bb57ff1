// "kill <pid>" and "kill [-SIG] %N": a process, or a job's process group.
#include <cstdio>
#include <optional>
#include <string>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/kill.h"

namespace {

// "kill [-SIG] %N ...": each job's group gets the signal. Nothing is said of a job signalled:
// the report before the next prompt says what became of it.
Outcome kill_jobs(Shell& shell, const std::vector<std::string>& words, int sig) {
    bool ok = true;
    begin_job_command(shell, "kill", Needs::nothing);
    for (const std::string& word : words) {
        Job* job = named_job(shell, "kill", word, Said::with_word);
        if (job == nullptr) {
            ok = false;
        } else if (!shell.jobs.signal(*job, sig)) {
            report_system_error("kill " + word, errno);
            ok = false;
        }
    }
    return ok ? Outcome() : failure();
}

}  // namespace

Outcome kill_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (cl.argument.empty()) {
        std::printf("kill <pid>?\n");
        return failure();
    }
    std::vector<std::string> words = space_words(cl.argument);
    int sig = SIGTERM;
    std::size_t first = 0;
    if (words.size() > 1 && words[0].size() > 1 && words[0][0] == '-') {
        if (const std::optional<int> named = signal_named(std::string_view(words[0]).substr(1))) {
            sig = *named;
            first = 1;
        }
    }
    if (words[first][0] == '%') {
        return kill_jobs(
            shell, std::vector<std::string>(words.begin() + static_cast<long>(first), words.end()), sig);
    }
    const bool sent = kill_process(cl.argument);
    std::printf("\n");
    return sent ? Outcome() : failure();
}
