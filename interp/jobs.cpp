#include "interp/jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "base/globals.h"
#include "base/interrupt.h"
#include "base/io.h"
#include "base/util.h"
#include "terminal/foreground.h"
#include "terminal/terminal.h"

namespace {

// The process groups the SIGCHLD handler reaps as soon as they change, so no job that ends
// while a line is being typed is left a zombie; what it found waits here for the next report.
// Only stopped and background jobs are watched: the program in the foreground is waited for
// by the loop that started it.
struct Watch {
    std::atomic<pid_t> pid{0};
    std::atomic<int> status{0};
    std::atomic<bool> changed{false};
};
Watch g_watch[kJobsMax];
std::atomic<pid_t> g_foreground{0};
struct sigaction g_previous_hangup {};

static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Async-signal-safe.
void poll_watch(Watch& w) {
    const pid_t pid = w.pid.load();
    if (pid <= 0) return;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG | WUNTRACED | WCONTINUED) != pid) return;
        w.status.store(status);
        w.changed.store(true);
        if (WIFEXITED(status) || WIFSIGNALED(status)) return;
    }
}

void on_child(int) {
    const int saved_errno = errno;
    for (Watch& w : g_watch) poll_watch(w);
    errno = saved_errno;
}

// A hang-up reaches every job, stopped ones continued so they see it; then the shell ends as
// it would have without jobs.
void on_hangup(int sig) {
    const int saved_errno = errno;
    for (Watch& w : g_watch) {
        if (const pid_t pid = w.pid.load(); pid > 0) {
            ::kill(-pid, SIGHUP);
            ::kill(-pid, SIGCONT);
        }
    }
    if (const pid_t fg = g_foreground.load(); fg > 0) ::kill(-fg, SIGHUP);
    errno = saved_errno;
    if (g_previous_hangup.sa_handler != SIG_DFL && g_previous_hangup.sa_handler != SIG_IGN &&
        (g_previous_hangup.sa_flags & SA_SIGINFO) == 0) {
        g_previous_hangup.sa_handler(sig);
        return;
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// The main code reads and changes the watch list only with SIGCHLD held off.
class ChildSignalHeld {
public:
    ChildSignalHeld() {
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        ::sigprocmask(SIG_BLOCK, &child, &old_);
    }
    ~ChildSignalHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    ChildSignalHeld(const ChildSignalHeld&) = delete;
    ChildSignalHeld& operator=(const ChildSignalHeld&) = delete;

private:
    sigset_t old_;
};

Watch* watch_of(pid_t pid) {
    for (Watch& w : g_watch) {
        if (w.pid.load() == pid) return &w;
    }
    return nullptr;
}

bool watch(pid_t pid) {
    const ChildSignalHeld held;
    Watch* w = watch_of(0);
    if (w == nullptr) return false;
    w->changed.store(false);
    w->pid.store(pid);
    poll_watch(*w);  // what happened before it was watched
    return true;
}

// Stops watching; the change found and not yet reported, if any, in `status`.
bool unwatch(pid_t pid, int& status) {
    const ChildSignalHeld held;
    Watch* w = watch_of(pid);
    if (w == nullptr) return false;
    const bool changed = w->changed.exchange(false);
    status = w->status.load();
    w->pid.store(0);
    return changed;
}

bool ended(int status) { return WIFEXITED(status) || WIFSIGNALED(status); }

int status_value(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    if (WIFSTOPPED(status)) return 128 + WSTOPSIG(status);
    return WEXITSTATUS(status);
}

// Whether a process of `group` still runs. The shell waits only for the command processor,
// which leads the group; a program it started (less, vi) may still be putting its screen away
// when the command processor itself has already stopped.
bool group_still_running(pid_t group) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool running = false;
    while (const dirent* e = ::readdir(proc)) {
        if (running) break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[sizeof "/proc//stat" + sizeof e->d_name];
        std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[512];
        const ssize_t n = read_some(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) continue;
        buf[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
        const char* close_paren = std::strrchr(buf, ')');
        if (close_paren == nullptr) continue;
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        if (std::sscanf(close_paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'T' && state != 't' && state != 'Z' && state != 'X') running = true;
    }
    ::closedir(proc);
    return running;
}

// Gives the rest of a stopped group a moment to stop too, so that the shell's report comes
// after whatever they write on their way out.
void let_group_stop(pid_t group) {
    constexpr int kStepMs = 5;
    for (int waited = 0; waited < kGroupStopWaitMs && group_still_running(group); waited += kStepMs) {
        const timespec step{0, kStepMs * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

// A process's state letter from /proc/PID/stat, or 0 when it is gone.
char process_state(pid_t pid) {
    char path[sizeof "/proc//stat" + 3 * sizeof(pid_t)];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    const std::optional<std::string> text = read_small_file(path);
    if (!text) return 0;
    const std::size_t close_paren = text->rfind(')');
    return close_paren != std::string::npos && close_paren + 2 < text->size() ? (*text)[close_paren + 2] : 0;
}

// A stop typed between a vfork and its exec stops the child while the parent (the command
// processor) cannot stop until the child execs: nothing would ever change again. Such a
// child is continued and the group stopped again, as the user asked.
void mend_stop_inside_vfork(pid_t leader) {
    if (process_state(leader) != 'D') return;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/task/%ld/children", static_cast<long>(leader),
                  static_cast<long>(leader));
    const std::optional<std::string> children = read_small_file(path);
    if (!children) return;
    bool continued = false;
    for (const char* p = children->c_str(); *p != '\0';) {
        char* end = nullptr;
        const long child = std::strtol(p, &end, 10);
        if (end == p) break;
        p = end;
        if (child > 0 && process_state(static_cast<pid_t>(child)) == 'T') {
            ::kill(static_cast<pid_t>(child), SIGCONT);
            continued = true;
        }
    }
    if (continued) ::kill(-leader, SIGTSTP);
}

// Waits for the foreground group's leader to end or stop, as waitpid(WUNTRACED) does. SIGCHLD
// is taken here meanwhile, for the watched jobs too, and every kForegroundCheckMs the group
// is looked at for a stop that could never complete.
pid_t wait_leader(pid_t group, int& status) {
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &child, &old);
    pid_t got = 0;
    const timespec tick{0, kForegroundCheckMs * 1000000L};
    for (;;) {
        got = ::waitpid(group, &status, WUNTRACED | WNOHANG);
        if (got != 0) break;
        if (::sigtimedwait(&child, nullptr, &tick) == SIGCHLD) {
            for (Watch& w : g_watch) poll_watch(w);
        } else if (errno == EAGAIN) {
            mend_stop_inside_vfork(group);
        }
    }
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return got;
}

void install(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, previous);
}

}  // namespace

std::string job_state_text(int status) {
    if (WIFSTOPPED(status)) return "Stopped";
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "Done" : "Exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        return name ? name : "Signal " + std::to_string(WTERMSIG(status));
    }
    return "Running";
}

bool Jobs::start() {
    if (enabled_) return true;
    if (!terminal_take_control()) return false;
    install(SIGCHLD, on_child, nullptr);
    struct sigaction previous {};
    ::sigaction(SIGHUP, nullptr, &previous);
    // A shell started to ignore hang-ups (nohup) keeps ignoring them.
    if (previous.sa_handler != SIG_IGN) install(SIGHUP, on_hangup, &g_previous_hangup);
    enabled_ = true;
    return true;
}

int Jobs::wait_foreground(pid_t group, std::string_view line, bool just_started) {
    g_foreground.store(group);
    // The program may have touched the terminal between its start and the shell handing the
    // terminal over; the stop that earned it is not the user's.
    bool may_be_early = just_started;
    int status = 0;
    for (;;) {
        if (wait_leader(group, status) < 0) {
            if (errno == EINTR) continue;
            g_foreground.store(0);
            terminal_take_back();
            return -1;
        }
        if (WIFSTOPPED(status) && may_be_early &&
            (WSTOPSIG(status) == SIGTTIN || WSTOPSIG(status) == SIGTTOU)) {
            may_be_early = false;
            terminal_hand_to(group);
            ::kill(-group, SIGCONT);
            continue;
        }
        may_be_early = false;
        if (!WIFSTOPPED(status)) break;
        Job* job = nullptr;
        for (Job& j : jobs_) {
            if (j.group == group) job = &j;
        }
        // A job continued with "fg" was taken off the watch list while it held the terminal.
        if (job != nullptr && watch_of(group) == nullptr && watch(group)) break;
        if (job == nullptr) job = add(group, line);
        if (job != nullptr) break;
        // No room for another job: the program goes on in the foreground.
        err_printf("\nkestrune: too many jobs (%d); the program goes on\n", kJobsMax);
        ::kill(-group, SIGCONT);
    }
    g_foreground.store(0);
    if (WIFSTOPPED(status)) let_group_stop(group);
    terminal_take_back();
    if (WIFSTOPPED(status)) {
        Job* job = nullptr;
        for (Job& j : jobs_) {
            if (j.group == group) job = &j;
        }
        job->has_modes = terminal_get_modes(job->modes);
        terminal_reset_modes();
        cut_short_ = true;
        job->state = JobState::stopped;
        job->stop_status = status;
        touch(job->number);
        std::printf("\n[%d]+  Stopped  %s\n", job->number, visible(job->line).c_str());
        std::fflush(stdout);
        return status_value(status);
    }
    // A program killed may have left the terminal in a mode of its own; one that ended by
    // itself leaves the modes it chose (stty).
    if (WIFSIGNALED(status)) {
        terminal_reset_modes();
        cut_short_ = true;
    }
    for (const Job& j : jobs_) {
        if (j.group == group) {
            forget(j.number);
            break;
        }
    }
    return status_value(status);
}

Job* Jobs::add(pid_t group, std::string_view line) {
    if (static_cast<int>(jobs_.size()) >= kJobsMax || !watch(group)) return nullptr;
    int number = 1;
    for (const Job& j : jobs_) number = std::max(number, j.number + 1);
    Job job;
    job.number = number;
    job.group = group;
    job.line = std::string(line);
    jobs_.push_back(std::move(job));
    return &jobs_.back();
}

int Jobs::start_background(pid_t group, std::string_view line) {
    Job* job = add(group, line);
    if (job == nullptr) return 0;
    job->state = JobState::running;
    touch(job->number);
    std::printf("[%d] %ld\n", job->number, static_cast<long>(group));
    return job->number;
}

void Jobs::touch(int number) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), number), recent_.end());
    recent_.insert(recent_.begin(), number);
}

void Jobs::forget(int number) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), number), recent_.end());
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.number == number; }),
                jobs_.end());
}

Job* Jobs::by_number(int number) {
    for (Job& j : jobs_) {
        if (j.number == number) return &j;
    }
    return nullptr;
}

char Jobs::mark(int number) const {
    if (!recent_.empty() && recent_[0] == number) return '+';
    if (recent_.size() > 1 && recent_[1] == number) return '-';
    return ' ';
}

void Jobs::report() {
    if (!enabled_) return;
    std::vector<int> gone;
    {
        const ChildSignalHeld held;
        for (Job& job : jobs_) {
            Watch* w = watch_of(job.group);
            if (w == nullptr || !w->changed.exchange(false)) continue;
            const int status = w->status.load();
            if (WIFCONTINUED(status)) {
                job.state = JobState::running;
            } else if (WIFSTOPPED(status)) {
                if (job.state == JobState::stopped) continue;
                job.state = JobState::stopped;
                job.stop_status = status;
                touch(job.number);
                std::printf("[%d]%c  Stopped  %s\n", job.number, mark(job.number), visible(job.line).c_str());
            } else if (ended(status)) {
                w->pid.store(0);
                std::printf("[%d]%c  %s  %s\n", job.number, mark(job.number), job_state_text(status).c_str(),
                            visible(job.line).c_str());
                gone.push_back(job.number);
            }
        }
    }
    for (const int number : gone) forget(number);
}

void Jobs::list() const {
    for (const Job& job : jobs_) {
        std::printf("[%d]%c  %s  %s\n", job.number, mark(job.number),
                    job.state == JobState::stopped ? "Stopped" : "Running", visible(job.line).c_str());
    }
}

Job* Jobs::find(std::string_view spec) {
    if (spec.empty() || spec == "%" || spec == "%%" || spec == "%+") {
        return recent_.empty() ? nullptr : by_number(recent_[0]);
    }
    if (spec == "%-") {
        if (recent_.size() > 1) return by_number(recent_[1]);
        return recent_.empty() ? nullptr : by_number(recent_[0]);
    }
    if (spec[0] == '%') spec.remove_prefix(1);
    if (std::all_of(spec.begin(), spec.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (spec.size() > 9) return nullptr;
        return by_number(std::stoi(std::string(spec)));
    }
    const bool anywhere = spec[0] == '?';
    if (anywhere) spec.remove_prefix(1);
    if (spec.empty()) return nullptr;
    Job* found = nullptr;
    for (Job& j : jobs_) {
        const bool fits = anywhere ? j.line.find(spec) != std::string::npos : j.line.starts_with(spec);
        if (!fits) continue;
        if (found != nullptr) return nullptr;  // more than one: the prefix names no job
        found = &j;
    }
    return found;
}

int Jobs::foreground(Job& chosen) {
    const pid_t group = chosen.group;
    const std::string line = chosen.line;
    std::printf("%s\n", visible(line).c_str());
    std::fflush(stdout);
    terminal_restore();
    int pending = 0;
    if (unwatch(group, pending) && ended(pending)) {
        // It ended between the last report and now.
        std::printf("[%d]%c  %s  %s\n", chosen.number, mark(chosen.number), job_state_text(pending).c_str(),
                    visible(line).c_str());
        forget(chosen.number);
        return status_value(pending);
    }
    if (chosen.has_modes) terminal_set_modes(chosen.modes);
    chosen.state = JobState::running;
    terminal_hand_to(group);
    ::kill(-group, SIGCONT);
    return wait_foreground(group, line, false);
}

void Jobs::background(Job& job) {
    touch(job.number);
    if (job.state == JobState::running) {
        err_printf("bg: job %d already in background\n", job.number);
        return;
    }
    job.state = JobState::running;
    std::printf("[%d]%c %s &\n", job.number, mark(job.number), visible(job.line).c_str());
    std::fflush(stdout);
    ::kill(-job.group, SIGCONT);
}

bool Jobs::may_end() {
    report();
    const bool stopped =
        std::any_of(jobs_.begin(), jobs_.end(), [](const Job& j) { return j.state == JobState::stopped; });
    if (!stopped || warned_) return true;
    warned_ = true;
    std::printf("There are stopped jobs.\n");
    return false;
}

void Jobs::hang_up_stopped() {
    for (const Job& j : jobs_) {
        if (j.state != JobState::stopped) continue;
        ::kill(-j.group, SIGHUP);
        ::kill(-j.group, SIGCONT);
    }
}

Job* Jobs::by_group(pid_t pid) {
    for (Job& j : jobs_) {
        if (j.group == pid) return &j;
    }
    return nullptr;
}

std::vector<int> Jobs::running() const {
    std::vector<int> numbers;
    for (const Job& j : jobs_) {
        if (j.state == JobState::running) numbers.push_back(j.number);
    }
    return numbers;
}

bool Jobs::signal(Job& job, int sig) {
    if (::kill(-job.group, sig) != 0) return false;
    const bool stop = sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
    if (job.state == JobState::stopped && !stop && sig != SIGCONT) ::kill(-job.group, SIGCONT);
    // The handler records what the signal did; a job that ends from it is reported before the
    // next prompt rather than after the one after it.
    constexpr int kStepMs = 5;
    for (int waited = 0; waited < kSignalReportWaitMs; waited += kStepMs) {
        {
            const ChildSignalHeld held;
            const Watch* w = watch_of(job.group);
            if (w == nullptr) break;
            const int status = w->status.load();
            if (w->changed.load() && (ended(status) || (stop && WIFSTOPPED(status)))) break;
        }
        const timespec step{0, kStepMs * 1000000L};
        ::nanosleep(&step, nullptr);
    }
    return true;
}

int Jobs::wait_for(const std::vector<int>& numbers) {
    // SIGCHLD and the interrupt are held off between a look and the wait for the next signal,
    // so that neither can come in between and be missed.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGCHLD);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGQUIT);
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &held, &old);
    sigset_t waiting = old;
    sigdelset(&waiting, SIGCHLD);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGQUIT);
    clear_interrupt();
    int result = 0;
    for (;;) {
        bool all = true;
        for (const int number : numbers) {
            const Job* job = by_number(number);
            if (job == nullptr) continue;
            const Watch* w = watch_of(job->group);
            const int status = w != nullptr ? w->status.load() : 0;
            if (w != nullptr && w->changed.load() && (ended(status) || WIFSTOPPED(status))) {
                result = status_value(status);
            } else if (job->state == JobState::stopped && (w == nullptr || !w->changed.load())) {
                result = status_value(job->stop_status);
            } else {
                all = false;
            }
        }
        if (all) break;
        if (interrupted()) {
            clear_interrupt();
            result = 128 + SIGINT;
            break;
        }
        ::sigsuspend(&waiting);
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return result;
}
