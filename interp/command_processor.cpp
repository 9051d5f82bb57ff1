// The system command processor, started directly with fork and exec (not system(), which
// would put a second /bin/sh in front of EMXSHELL or COMSPEC).
#include "interp/command_processor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/globals.h"
#include "base/io.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "terminal/foreground.h"
#include "terminal/terminal.h"

extern char** environ;

namespace {

constexpr const char kDefaultProcessor[] = "/bin/sh";
// Status a child reports when it could not exec the command processor.
constexpr int kExecFailed = 127;

bool executable_file(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// A variable's value as a program: a path, or a bare name looked up along PATH.
std::string program_from(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    const std::string prog(value);
    if (prog.find('/') != std::string::npos) return executable_file(prog) ? prog : std::string();
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        std::string full = dir.empty() ? std::string(".") : std::string(dir);
        full += '/';
        full += prog;
        if (executable_file(full)) return full;
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return {};
}

// Interrupt and quit are ignored by the shell while it waits, as system() does; the previous
// handlers come back when the wait ends.
class IgnoreInterrupts {
public:
    IgnoreInterrupts() {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGINT, &ign, &old_int_);
        ::sigaction(SIGQUIT, &ign, &old_quit_);
    }
    ~IgnoreInterrupts() {
        ::sigaction(SIGINT, &old_int_, nullptr);
        ::sigaction(SIGQUIT, &old_quit_, nullptr);
    }
    IgnoreInterrupts(const IgnoreInterrupts&) = delete;
    IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_quit_ {};
};

// Signals a started program gets with their default action, whatever the shell does with them.
constexpr int kDefaultSignals[] = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,  SIGPIPE,
                                   SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH};

// In a child: the signal dispositions a freshly started program expects.
void default_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kDefaultSignals) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// While the current directory is gone it has no path a program could check: sh would say
// "getcwd() failed" for every line. /proc/self/cwd names it for each process that looks, and
// a PWD of that satisfies sh's check (it is the same directory as "."), so programs run there
// quietly. Never the shell's own entry: a job that goes to "$PWD" after the shell has moved
// on would land in the shell's new directory.
std::optional<std::string> pwd_while_cwd_gone() {
    if (!get_cwd().empty()) return std::nullopt;
    return std::string("/proc/self/cwd");
}

// In a child: exec the command processor with the line; reports errno on `report_fd` (a
// close-on-exec pipe) when that fails. Never returns.
[[noreturn]] void exec_processor(const std::string& prog, const std::string& line, const LibraryPaths& paths,
                                 int report_fd, const std::optional<std::string>& pwd) {
    apply_library_path(paths);
    if (pwd) ::setenv("PWD", pwd->c_str(), 1);
    default_signals();
    const char* argv[] = {prog.c_str(), "-c", line.c_str(), nullptr};
    ::execv(prog.c_str(), const_cast<char* const*>(argv));
    const int err = errno;
    if (report_fd >= 0) write_all(report_fd, &err, sizeof err);
    ::_exit(kExecFailed);
}

// Reads the exec report of a child: 0 when it exec'd, else the errno of the failure.
int read_exec_report(int fd) {
    int err = 0;
    return read_some(fd, &err, sizeof err) == static_cast<ssize_t>(sizeof err) ? err : 0;
}

void report_cannot_start(const std::string& prog, int err) {
    err_printf("kestrune: cannot start %s: %s\n", visible(prog).c_str(), std::strerror(err));
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The environment a program gets: the shell's own, with the library path the shell keeps for
// its programs. Built by applying that path and taking it back at once, so the shell's own
// environment stays as it was.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const LibraryPaths& paths) {
        const char* before = std::getenv(kLibraryPathVar);
        const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
        apply_library_path(paths);
        const std::optional<std::string> pwd = pwd_while_cwd_gone();
        for (char** e = environ; *e != nullptr; ++e) {
            if (pwd && std::string_view(*e).starts_with("PWD=")) continue;
            strings_.emplace_back(*e);
        }
        if (pwd) strings_.push_back("PWD=" + *pwd);
        if (saved) {
            ::setenv(kLibraryPathVar, saved->c_str(), 1);
        } else {
            ::unsetenv(kLibraryPathVar);
        }
        for (std::string& s : strings_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() const { return const_cast<char* const*>(pointers_.data()); }

private:
    static constexpr const char* kLibraryPathVar = "LD_LIBRARY_PATH";
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Signal state of a freshly started program: default actions, nothing blocked; with job
// control, a process group of its own.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool own_group = false) {
        posix_spawnattr_init(&attr_);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int sig : kDefaultSignals) sigaddset(&defaults, sig);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr_, &defaults);
        posix_spawnattr_setsigmask(&attr_, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (own_group) {
            posix_spawnattr_setpgroup(&attr_, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attr_, flags);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

}  // namespace

std::string command_processor() {
    std::string prog = program_from("EMXSHELL");
    if (prog.empty()) prog = program_from("COMSPEC");
    return prog.empty() ? kDefaultProcessor : prog;
}

namespace {

// Starts the command processor with the line, in a process group of its own when `own_group`;
// its pid, or -1 (said on standard error) when it cannot be started.
pid_t spawn_processor(const std::string& prog, const std::string& line, const LibraryPaths& paths,
                      bool own_group) {
    const ChildEnvironment env(paths);
    const SpawnAttributes attr(own_group);
    const char* argv[] = {prog.c_str(), "-c", line.c_str(), nullptr};
    pid_t pid = -1;
    // posix_spawn starts the child without copying the shell's memory first, and reports a
    // command processor that cannot be started.
    const int err =
        ::posix_spawn(&pid, prog.c_str(), nullptr, attr.get(), const_cast<char* const*>(argv), env.get());
    if (err != 0) {
        report_cannot_start(prog, err);
        return -1;
    }
    return pid;
}

}  // namespace

int run_command_processor(std::string_view line, const LibraryPaths& paths, Jobs* jobs,
                          std::string_view shown) {
    const std::string prog = command_processor();
    const std::string text(line);
    std::fflush(stdout);
    std::fflush(stderr);
    terminal_restore();
    const bool job_control = jobs != nullptr && jobs->enabled();
    const IgnoreInterrupts ignore;
    const pid_t pid = spawn_processor(prog, text, paths, job_control);
    if (pid < 0) return -1;
    if (!job_control) return wait_for(pid);
    // posix_spawn returns once the program has been exec'd in its group; the terminal is its
    // own from the next system call on (a read before that stops it, and the wait lets it go on).
    terminal_hand_to(pid);
    return jobs->wait_foreground(pid, shown.empty() ? line : shown, true);
}

long start_job(std::string_view line, const LibraryPaths& paths, Jobs& jobs, std::string_view shown) {
    if (!jobs.enabled()) return start_detached(line, paths);
    if (jobs.full()) {
        err_printf("kestrune: too many jobs (%d); the program starts detached\n", kJobsMax);
        return start_detached(line, paths);
    }
    const std::string prog = command_processor();
    std::fflush(stdout);
    std::fflush(stderr);
    // The terminal stays the shell's: the job writes to it, and a read from it stops the job.
    const pid_t pid = spawn_processor(prog, std::string(line), paths, true);
    if (pid < 0) return -1;
    jobs.start_background(pid, shown.empty() ? line : shown);
    return pid;
}

long start_detached(std::string_view line, const LibraryPaths& paths) {
    const std::string prog = command_processor();
    const std::string text(line);
    const std::optional<std::string> pwd = pwd_while_cwd_gone();
    std::fflush(stdout);
    std::fflush(stderr);
    // The middle child starts the program and ends at once, so the program is inherited by
    // init and never stays a zombie of the shell. It passes back the program's pid, or the
    // negated errno of the failure.
    int back[2];
    if (::pipe2(back, O_CLOEXEC) != 0) return -1;
    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(back[0]);
        ::close(back[1]);
        return -1;
    }
    if (middle == 0) {
        ::close(back[0]);
        ::setsid();  // a session of its own: no controlling terminal
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) ::close(null);
        }
        int report[2];
        long result = -EAGAIN;
        if (::pipe2(report, O_CLOEXEC) == 0) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(report[0]);
                ::close(back[1]);
                exec_processor(prog, text, paths, report[1], pwd);
            }
            ::close(report[1]);
            if (pid > 0) {
                const int err = read_exec_report(report[0]);
                result = err == 0 ? pid : -static_cast<long>(err);
            }
            ::close(report[0]);
        }
        write_all(back[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(back[1]);
    long result = -EAGAIN;
    if (read_some(back[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = -EAGAIN;
    ::close(back[0]);
    wait_for(middle);
    if (result > 0) return result;
    report_cannot_start(prog, static_cast<int>(-result));
    return -1;
}

namespace {

class SystemLauncher final : public Launcher {
public:
    int run(std::string_view line, const LibraryPaths& paths) override {
        return run_command_processor(line, paths);
    }
    int run_job(std::string_view line, const LibraryPaths& paths, Jobs& jobs,
                std::string_view shown) override {
        return run_command_processor(line, paths, &jobs, shown);
    }
    long start_job(std::string_view line, const LibraryPaths& paths, Jobs& jobs,
                   std::string_view shown) override {
        return ::start_job(line, paths, jobs, shown);
    }
    long start_detached(std::string_view line, const LibraryPaths& paths) override {
        return ::start_detached(line, paths);
    }
};

}  // namespace

Launcher& system_launcher() {
    static SystemLauncher launcher;
    return launcher;
}
