// "kill -SIGNAL PID" through the real program, against a child the test starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/harness/run_shell.h"

namespace {

const std::string kInvalid =
    "Invalid PID! Use the Linux command \"ps -e\" to get a list of running processes.\n";

// A child that waits to be signalled; ended and reaped when the object dies.
class Child {
public:
    Child() : pid_(::fork()) {
        if (pid_ == 0) {
            for (;;) ::pause();
        }
    }
    ~Child() {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The signal that ended it, waiting for the end; 0 if it ended otherwise.
    int ended_by() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        reaped_ = true;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    bool alive() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

std::string with_pid(const char* form, pid_t pid) {
    char text[128];
    std::snprintf(text, sizeof text, form, static_cast<int>(pid));
    return text;
}

harness::RunResult kill_through_shell(const std::string& line) {
    harness::RunOptions o;
    o.args = {"-q", "-c", line};
    return harness::run_shell("", o);
}

TEST(KillSignal, ANamedOrNumberedSignalIsSent) {
    struct Case {
        const char* line;  // %d: the child's pid
        int signal;
    } cases[] = {
        {"kill %d", SIGTERM},          {"kill -KILL %d", SIGKILL},  {"kill -kill %d", SIGKILL},
        {"kill -SIGKILL %d", SIGKILL}, {"kill -SigHup %d", SIGHUP}, {"kill -9 %d", SIGKILL},
        {"kill -10 %d", SIGUSR1},      {"kill -usr2 %d", SIGUSR2},  {"kill -INT 0x%x", SIGINT},
        {"kill\t-QUIT   %d", SIGQUIT},
    };
    for (const Case& c : cases) {
        Child child;
        const std::string line = with_pid(c.line, child.pid());
        const auto r = kill_through_shell(line);
        EXPECT_EQ(r.out, "Process successfully killed.\n\n") << line;
        EXPECT_EQ(r.status, 0) << line;
        EXPECT_EQ(child.ended_by(), c.signal) << line;
    }
}

TEST(KillSignal, RefusalsSendNothing) {
    struct Case {
        const char* line;
        std::string out;
    } cases[] = {
        {"kill -NOSUCH %d", "Unknown signal: NOSUCH (a name such as KILL or TERM, or a number)\n\n"},
        {"kill -SIG %d", "Unknown signal: SIG (a name such as KILL or TERM, or a number)\n\n"},
        {"kill -0 %d", "Unknown signal: 0 (a name such as KILL or TERM, or a number)\n\n"},
        {"kill -65 %d", "Unknown signal: 65 (a name such as KILL or TERM, or a number)\n\n"},
        {"kill -99999999999 %d",
         "Unknown signal: 99999999999 (a name such as KILL or TERM, or a number)\n\n"},
        // The pid's own checks: 0 and below would signal a group or every process.
        {"kill -KILL 0", kInvalid + "\n"},
        {"kill -9 -1", kInvalid + "\n"},
        {"kill -9 abc", kInvalid + "\n"},
        {"kill -9", kInvalid + "\n"},  // a lone word is the pid, refused
        {"kill -1", kInvalid + "\n"},
    };
    Child child;
    for (const Case& c : cases) {
        const std::string line = with_pid(c.line, child.pid());
        const auto r = kill_through_shell(line);
        EXPECT_EQ(r.out, c.out) << line;
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_TRUE(child.alive()) << line;
    }
}

}  // namespace
