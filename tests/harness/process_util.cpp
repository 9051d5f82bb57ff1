/*
 * Starts a program in a forked child and later ends it, turning its wait status into one number.
 * exec_child runs between fork and exec and does not return; the parent keeps the pid and hands it
 * to terminate_and_reap, which signals, waits and decodes through decode_status. Time limits are
 * measured with now_ms.
 */
#include "tests/harness/process_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace harness::detail {

void exec_child(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, const std::string& cwd) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    // Ignored signals stay ignored across exec, so the SIGPIPE setting of ignore_sigpipe would
    // otherwise reach the program. The calls for SIGKILL and SIGSTOP fail and change nothing.
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    closefrom(3);

    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
        const std::string msg = "harness: cannot chdir to " + cwd + ": " + strerror(errno) + "\n";
        (void)!write(2, msg.data(), msg.size());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Returns only on failure. PATH is not searched, so program must be a path.
    execve(program.c_str(), argv.data(), envp.data());
    const std::string msg = "harness: cannot run " + program + ": " + strerror(errno) + "\n";
    (void)!write(2, msg.data(), msg.size());
    _exit(127);
}

int decode_status(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    // SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

int terminate_and_reap(pid_t pid, int grace_ms) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        kill(-pid, SIGKILL);  // leftovers in its group, e.g. a program it started
        return decode_status(st);
    }
    kill(pid, SIGTERM);
    kill(-pid, SIGTERM);
    const long long end = now_ms() + grace_ms;
    while (now_ms() < end) {
        r = waitpid(pid, &st, WNOHANG);
        // ECHILD means the child was reaped elsewhere: its status is lost and the result is -1.
        if (r == pid || (r < 0 && errno == ECHILD)) break;
        usleep(5000);
    }
    kill(-pid, SIGKILL);
    if (r != pid) {
        kill(pid, SIGKILL);
        while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {}
    }
    return r == pid ? decode_status(st) : -1;
}

void ignore_sigpipe() {
    static const bool done = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

long long now_ms() {
    using namespace std::chrono;
    // Steady, so changes to the wall clock do not move a deadline.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace harness::detail
