#include "shell/login.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/io.h"
#include "base/user_files.h"
#include "base/util.h"

extern char** environ;

namespace {

// The descriptor the child writes its environment to. A profile rarely touches one this high,
// and the shell's redirections reach it (single digits).
constexpr int kReportFd = 9;
// Without pidfd_open, the wait looks at the child this often.
constexpr int kExitCheckMs = 20;
constexpr const char kShell[] = "/bin/sh";
// env by its full name: the profile may leave a PATH without it. The environment comes between
// two marks, so that whatever the profile itself wrote to the descriptor (a program that uses
// it too) is not taken for variables; neither mark holds "=", so no entry can look like one.
constexpr std::string_view kBegin("\0kestrune-environment\0", 22);
constexpr std::string_view kEnd("kestrune-environment-end\0", 25);
constexpr const char kReport[] =
    "command printf '\\0kestrune-environment\\0' >&9 && /usr/bin/env -0 >&9 && "
    "command printf 'kestrune-environment-end\\0' >&9";
// More than exec can hand a program (2 MiB of arguments and environment together, by
// default) is no environment to take; past it the report is read and let go, not kept.
constexpr std::size_t kReportMax = 4 * 1024 * 1024;

// Variables the command processor sets about itself; the shell keeps its own.
constexpr std::array<std::string_view, 4> kOwnVariables = {"PWD", "OLDPWD", "SHLVL", "_"};
bool its_own(std::string_view name) {
    return std::find(kOwnVariables.begin(), kOwnVariables.end(), name) != kOwnVariables.end();
}

// A signal's disposition for as long as this lives.
class SignalSetting {
public:
    SignalSetting(int sig, void (*handler)(int)) : sig_(sig) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, &old_);
    }
    ~SignalSetting() { ::sigaction(sig_, &old_, nullptr); }
    SignalSetting(const SignalSetting&) = delete;
    SignalSetting& operator=(const SignalSetting&) = delete;

private:
    int sig_;
    struct sigaction old_ {};
};

// The terminal's foreground group goes to the profile while it runs, so that Ctrl-C and its
// reads reach it (the child takes it before it runs anything), and comes back to the shell
// however the wait ends. Only a shell in the foreground has it to lend.
class TerminalLoan {
public:
    TerminalLoan() : lent_(::isatty(STDIN_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {}
    ~TerminalLoan() {
        if (lent_) ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    }
    TerminalLoan(const TerminalLoan&) = delete;
    TerminalLoan& operator=(const TerminalLoan&) = delete;
    bool lent() const { return lent_; }

private:
    bool lent_;
};

struct ProfileRun {
    std::string report;  // what came on the descriptor: the environment between its marks
    int status = 0;      // waitpid's
    bool timed_out = false;
    bool too_large = false;  // more than kReportMax came, and the report was let go
};

// Starts the login shell in a process group of its own (the terminal's, when `lend_terminal`):
// default signals, standard input the terminal or nothing, the pipe's write end at kReportFd.
std::optional<pid_t> start_profile(int write_fd, bool lend_terminal, std::string& why) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (::isatty(STDIN_FILENO) == 0)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_fd, kReportFd);
    if (lend_terminal) posix_spawn_file_actions_addtcsetpgrp_np(&actions, STDIN_FILENO);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGPIPE, SIGHUP, SIGTERM})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char arg0[] = "-sh";
    char arg1[] = "-l";
    char arg2[] = "-c";
    std::string command = kReport;
    char* argv[] = {arg0, arg1, arg2, command.data(), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawn(&pid, kShell, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        why = std::strerror(err);
        return std::nullopt;
    }
    return pid;
}

// Reads what the child reports until it has ended (not until the pipe's end: a process the
// profile left running may hold the pipe open), or the time is up.
ProfileRun wait_for_profile(pid_t pid, int read_fd) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(kLoginProfileSeconds);
    ProfileRun run;
    Fd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool pipe_open = true;
    char buf[4096];
    const auto drain = [&] {
        for (;;) {
            const ssize_t n = read_some(read_fd, buf, sizeof buf);
            if (n > 0) {
                if (run.report.size() + static_cast<std::size_t>(n) > kReportMax) {
                    run.too_large = true;
                    std::string().swap(run.report);
                }
                if (!run.too_large) run.report.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) pipe_open = false;
            return;
        }
    };
    for (;;) {
        if (::waitpid(pid, &run.status, WNOHANG) == pid) {
            drain();
            return run;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fds[2] = {{pipe_open ? read_fd : -1, POLLIN, 0}, {exited.get(), POLLIN, 0}};
        const int wait_ms =
            exited.ok() ? static_cast<int>(left) : std::min<int>(static_cast<int>(left), kExitCheckMs);
        if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) drain();
    }
    run.timed_out = true;
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {}
    return run;
}

// The report as NAME=VALUE entries, taken between the marks; none when it is not one.
std::vector<std::string_view> entries_of(std::string_view report) {
    std::vector<std::string_view> entries;
    const std::size_t begin = report.find(kBegin);
    if (begin == std::string_view::npos) return entries;
    report.remove_prefix(begin + kBegin.size());
    // The end mark follows env's last NUL (or the begin mark, for no variables at all).
    std::size_t end_mark = report.find(kEnd);
    while (end_mark != std::string_view::npos && end_mark > 0 && report[end_mark - 1] != '\0')
        end_mark = report.find(kEnd, end_mark + 1);
    if (end_mark == std::string_view::npos) return entries;
    report = report.substr(0, end_mark);
    while (!report.empty()) {
        const std::size_t end = report.find('\0');
        const std::string_view entry = report.substr(0, end);
        report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
        const std::size_t eq = entry.find('=');
        if (eq == 0 || eq == std::string_view::npos) continue;
        entries.push_back(entry);
    }
    return entries;
}

void adopt(const std::vector<std::string_view>& entries) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const std::string_view name : kOwnVariables)
        if (const char* value = std::getenv(std::string(name).c_str())) kept.emplace_back(name, value);
    ::clearenv();
    for (const std::string_view entry : entries) {
        const std::size_t eq = entry.find('=');
        const std::string name(entry.substr(0, eq));
        if (its_own(name)) continue;
        ::setenv(name.c_str(), std::string(entry.substr(eq + 1)).c_str(), 1);
    }
    for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);
}

void say(const std::string& what) {
    err_printf("kestrune: the login profile %s; the environment stays as it was\n", what.c_str());
}

}  // namespace

void take_login_environment() {
    std::fflush(stdout);
    // sh runs $HOME/.profile unseen, as this user, perhaps root: only when no one but the user
    // or root could have written it or put it there, as for the start-up settings file. With
    // HOME in another user's folder (sudo -E) that user could put anything there.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        const std::string profile = std::string(home) + "/.profile";
        std::string why;
        const Fd checked(open_trusted_file(profile, why));
        if (!why.empty()) {
            say("'" + visible(profile) + "' " + why + ": not run");
            return;
        }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        say(std::string("could not run: ") + std::strerror(errno));
        return;
    }
    Fd read_end(fds[0]);
    Fd write_end(fds[1]);
    ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
    // While the profile runs, an interrupt or quit is its own, and a hand-over of the terminal
    // from the background does not stop the shell.
    const SignalSetting no_interrupt(SIGINT, SIG_IGN);
    const SignalSetting no_quit(SIGQUIT, SIG_IGN);
    const SignalSetting no_stop(SIGTTOU, SIG_IGN);
    std::string why;
    ProfileRun run;
    {
        const TerminalLoan loan;
        const std::optional<pid_t> pid = start_profile(write_end.get(), loan.lent(), why);
        write_end.reset();
        if (!pid) {
            say(std::string("could not run: ") + kShell + ": " + why);
            return;
        }
        run = wait_for_profile(*pid, read_end.get());
    }
    if (run.too_large) {
        say("reported an environment of more than " + std::to_string(kReportMax / (1024 * 1024)) + " MiB");
        return;
    }
    if (run.timed_out) {
        say("did not finish within " + std::to_string(kLoginProfileSeconds) + " seconds");
        return;
    }
    if (WIFSIGNALED(run.status)) {
        say(WTERMSIG(run.status) == SIGINT
                ? std::string("was interrupted")
                : std::string("was ended by signal ") + std::to_string(WTERMSIG(run.status)));
        return;
    }
    const int status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    const std::vector<std::string_view> entries = entries_of(run.report);
    if (status != 0) {
        say("failed (status " + std::to_string(status) + ")");
        return;
    }
    if (entries.empty()) {
        say("ended without reporting its environment");
        return;
    }
    adopt(entries);
}
