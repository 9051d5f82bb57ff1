// The start every command about jobs shares: job control, the report, the job a word names.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/util.h"
#include "interp/builtins/builtins.h"

namespace {

// The job whose process group a decimal process id leads.
Job* job_of_pid(Jobs& jobs, std::string_view word) {
    const std::string text(word);
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || pid <= 0) return nullptr;
    return jobs.by_group(static_cast<pid_t>(pid));
}

}  // namespace

bool begin_job_command(Shell& shell, const char* command, Needs needs) {
    if (needs == Needs::control && !shell.jobs.enabled()) {
        err_printf("%s: no job control\n", command);
        return false;
    }
    shell.jobs.report();
    return true;
}

Job* named_job(Shell& shell, const char* command, std::string_view word, Said said, Names names) {
    Job* job = nullptr;
    // Without job control the table is empty: nothing is looked up.
    if (shell.jobs.enabled()) {
        job = names == Names::specs_and_pids && !word.starts_with('%') ? job_of_pid(shell.jobs, word)
                                                                       : shell.jobs.find(word);
    }
    if (job != nullptr) return job;
    if (said == Said::with_word) {
        err_printf("%s: %s: no such job\n", command, visible(word).c_str());
    } else {
        err_printf("%s: no such job\n", command);
    }
    return nullptr;
}
