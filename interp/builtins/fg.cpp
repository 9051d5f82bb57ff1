// "fg [%N]": a job back in the foreground, with the terminal, its modes and its title; and a
// job spec alone on a line ("%N", "%+", "%-", "%name"), which does the same, or with "&"
// after it, what "bg" does.
#include <cstdio>
#include <string>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/launch.h"
#include "terminal/title.h"

namespace {

// The job "fg" or "bg" names: both need job control.
Job* job_named(Shell& shell, const char* command, std::string_view spec) {
    if (!begin_job_command(shell, command, Needs::control)) return nullptr;
    return named_job(shell, command, spec, Said::command);
}

Outcome to_foreground(Shell& shell, std::string_view spec) {
    Job* job = job_named(shell, "fg", spec);
    if (job == nullptr) return failure();
    show_title(shell.keyboard, shell.terminal_title, program_name(job->line));
    Outcome out;
    out.status = shell.jobs.foreground(*job);
    shell.program_status = *out.status;  // the job's program ended (or stopped) here
    show_title(shell.keyboard, shell.terminal_title, shell.title.text);
    std::fputs("\n", stdout);
    return out;
}

Outcome to_background(Shell& shell, std::string_view spec) {
    Job* job = job_named(shell, "bg", spec);
    if (job == nullptr) return failure();
    shell.jobs.background(*job);
    return {};
}

// "%1 &" and "%1&": the spec without the "&"; the line itself when it has none.
std::string spec_of(const std::string& line, bool& ampersand) {
    ampersand = !line.empty() && line.back() == '&';
    return ampersand ? right_trim(std::string_view(line).substr(0, line.size() - 1)) : line;
}

}  // namespace

Outcome fg_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return to_foreground(shell, cl.argument);
}

Outcome bg_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return to_background(shell, cl.argument);
}

bool job_spec_line(const Shell&, const DispatchContext&, const CommandLine& cl) {
    bool ampersand = false;
    const std::string spec = spec_of(cl.raw, ampersand);
    return spec.size() >= 1 && spec[0] == '%' && spec.find_first_of(" \t") == std::string::npos;
}

Outcome job_spec_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    bool ampersand = false;
    const std::string spec = spec_of(cl.raw, ampersand);
    return ampersand ? to_background(shell, spec) : to_foreground(shell, spec);
}
