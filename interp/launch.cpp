#include "interp/launch.h"

#include <cstdio>

#include "base/globals.h"
#include "base/util.h"
#include "interp/command_processor.h"
#include "interp/file.h"
#include "interp/path_search.h"
#include "interp/tilde.h"
#include "terminal/title.h"

namespace {

constexpr std::string_view kDetach = "detach ";
constexpr std::string_view kStart = "start ";
constexpr std::string_view kStartWindowed = "start /F ";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void report_pid(long pid) { std::printf("The Process Identification Number is %ld.\n", pid); }

// "detach CMD" and "start [/F] CMD": CMD runs in a session of its own and the shell goes on.
int start_in_background(Shell& shell, std::string_view command, bool report) {
    const long pid = shell.launcher->start_detached(command, shell.library_paths);
    if (pid < 0) return -1;
    if (report) report_pid(pid);
    return 0;
}

// "CMD &": a background job of the session on a terminal (a detached start without one).
int start_job(Shell& shell, std::string_view line, std::string_view shown) {
    const std::string copy = expand_tildes_for_sh(line);
    const long pid = shell.launcher->start_job(copy, shell.library_paths, shell.jobs, shown);
    if (pid < 0) return -1;
    report_pid(pid);
    return 0;
}

// A line without its trailing "&" and the blanks before it.
std::string without_ampersand(std::string_view line) {
    if (!line.empty() && line.back() == '&') line.remove_suffix(1);
    return right_trim(line);
}

}  // namespace

// The line is cut at its first space before the separator is sought, so slashes in arguments don't
// count: "/usr/bin/vim a/b" gives "vim".
std::string program_name(std::string_view line) {
    std::string_view word = line.substr(0, line.find(' '));
    const std::size_t sep = word.find_last_of("/\\");
    if (sep != std::string_view::npos) word.remove_prefix(sep + 1);
    return std::string(word.substr(0, kProgramNameMax));
}

int execute(Shell& shell, std::string_view line, std::string_view shown) {
    const std::string copy = expand_tildes_for_sh(line);
    const std::string_view text(copy);
    int status = 0;
    if (starts_with(text, kDetach)) {
        status = start_in_background(shell, text.substr(kDetach.size()), true);
    } else if (starts_with(text, kStartWindowed)) {
        status = start_in_background(shell, text.substr(kStartWindowed.size()), false);
    } else if (starts_with(text, kStart)) {
        status = start_in_background(shell, text.substr(kStart.size()), false);
    } else {
        return execute_composed(shell, copy, shown);
    }
    shell.program_status = status;
    return status;
}

int execute_composed(Shell& shell, const std::string& line, std::string_view shown) {
    show_title(shell.keyboard, shell.terminal_title, program_name(line));
    const int status = shell.jobs.enabled()
                           ? shell.launcher->run_job(line, shell.library_paths, shell.jobs, shown)
                           : shell.launcher->run(line, shell.library_paths);
    show_title(shell.keyboard, shell.terminal_title, shell.title.text);
    shell.program_status = status;
    return status;
}

bool is_windowed_program(std::string_view path) { return program_kind(path) == ProgramKind::windowed; }

Outcome launch_step(Shell& shell, const DispatchContext& context, const CommandLine& cl) {
    const std::string& line = cl.raw;
    // A job is listed as the user wrote its line, not as an alias or association made it.
    const std::string written = context.written_line();
    const std::string shown = written.empty() ? line : written;
    int status = 0;
    if (!line.empty() && line.back() == '&') {
        std::string command = without_ampersand(line);
        std::string program = get_first_token(command);
        if (shell.jobs.enabled() && !(locate_pathed_executable(program) && is_windowed_program(program))) {
            // "cc -o x x.c &" on a terminal: a job of this session, its output on the terminal.
            status = start_job(shell, command, without_ampersand(shown));
        } else {
            // Without a terminal, or a program with windows of its own: "detach cc -o x x.c".
            status = execute(shell, std::string(kDetach) + command);
        }
    } else if (!line.empty() && line[0] == '\\') {
        // A leading backslash runs the rest as it is: past any alias, without the window test.
        status = execute(shell, std::string_view(line).substr(1), shown);
    } else {
        std::string program = cl.word;
        if (locate_pathed_executable(program) && is_windowed_program(program)) {
            status = execute(shell, std::string(kStartWindowed) + line);
        } else {
            status = execute(shell, line, shown);
        }
    }
    std::fputs("\n", stdout);
    Outcome out;
    out.status = status;
    out.launched = true;
    return out;
}

int run_program_named_like_dir(Shell& shell, const std::string& line, const std::string& full_path) {
    const int status = is_windowed_program(full_path) ? execute(shell, std::string(kStartWindowed) + line)
                                                      : execute(shell, sh_word(full_path), line);
    std::fputs("\n", stdout);
    return status;
}
