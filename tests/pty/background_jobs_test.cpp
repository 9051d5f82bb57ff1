// Lines ending in "&" in a real terminal: a job of the session in a process group of its own,
// its output on the terminal, a read from the terminal stopping it, listed, reported when it
// ends, and reachable with fg; "detach" keeps its session of its own. Jobs named by their
// specs: kill, a spec alone, "%N &", wait.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

// Rows enough that no test scrolls: rows are found by their number.
constexpr int kRows = 100;

harness::SessionOptions with_status_prompt() {
    harness::SessionOptions o;
    o.env["PROMPT"] = "$r> ";
    o.rows = kRows;
    return o;
}

using harness::row_with;

// Waits for a row at or after `from` that contains `text`; the row, or -1.
int wait_row(PtySession& s, const std::string& text, int from = 0) {
    s.wait_until([&] { return row_with(s, text, from) >= 0; });
    return row_with(s, text, from);
}

// Waits for a prompt row, exactly `prompt`, below `row`.
bool prompt_below(PtySession& s, const std::string& prompt, int row) {
    return s.wait_until([&] {
        for (int r = kRows - 1; r > row; --r) {
            if (s.row(r) == prompt) return true;
        }
        return false;
    });
}

// A row that is a prompt: the status and ">".
bool is_prompt(const std::string& row) {
    return row.size() >= 2 && row.back() == '>' && row.find_first_not_of("0123456789") == row.size() - 1;
}

// Waits for a prompt row, whatever its status, below `row`.
bool any_prompt_below(PtySession& s, int row) {
    return s.wait_until([&] {
        for (int r = kRows - 1; r > row; --r) {
            if (is_prompt(s.row(r))) return true;
        }
        return false;
    });
}

// Runs `line` at the prompt and waits for the next prompt below it; the line's row.
int run(PtySession& s, const std::string& line) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    const int typed = wait_row(s, "> " + line, from);
    EXPECT_GE(typed, 0) << s.dump();
    EXPECT_TRUE(any_prompt_below(s, typed)) << s.dump();
    return typed;
}

// Types `line` and waits for a row below it that shows `text`; the line's row, or -1.
int run_until(PtySession& s, const std::string& line, const std::string& text) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    const int typed = wait_row(s, "> " + line, from);
    if (typed < 0 || wait_row(s, text, typed + 1) < 0) return -1;
    return typed;
}

// Types `line` and waits until `waiting` says the shell waits; the line's row.
int run_until_waiting(PtySession& s, const std::string& line, const std::function<bool()>& waiting) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    const int typed = wait_row(s, "> " + line, from);
    EXPECT_TRUE(s.wait_until(waiting)) << s.dump();
    return typed;
}

// The pid the launch reported on the screen, or 0.
long reported_pid(const PtySession& s) {
    const int r = row_with(s, "The Process Identification Number is ");
    long pid = 0;
    if (r >= 0) std::sscanf(s.row(r).c_str(), "The Process Identification Number is %ld.", &pid);
    return pid;
}

struct ProcStat {
    char state = 0;
    long pgrp = 0;
    long session = 0;
    long terminal_group = 0;  // the terminal's foreground process group
};

// A file under /proc, "" once the process is gone: it may go between the open and the read,
// where a stream would throw.
std::string proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

bool proc_stat(long pid, ProcStat& out) {
    const std::string text = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    if (paren == std::string::npos) return false;
    std::istringstream rest(text.substr(paren + 2));
    long ppid = 0;
    long tty = 0;
    rest >> out.state >> ppid >> out.pgrp >> out.session >> tty >> out.terminal_group;
    return static_cast<bool>(rest);
}

// Whether a process named `name` runs in process group `group`.
bool group_runs(long group, const std::string& name) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (const dirent* e = ::readdir(proc)) {
        if (found) break;
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ProcStat st;
        if (!proc_stat(std::atol(e->d_name), st) || st.pgrp != group) continue;
        found = proc_file(std::string("/proc/") + e->d_name + "/comm") == name + "\n";
    }
    ::closedir(proc);
    return found;
}

TEST(BackgroundJobs, ALineEndingInAmpersandIsAJobOfTheSession) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    // The job waits for a file the test makes, so it is seen running before it ends.
    const std::string line = "while [ ! -e go ]; do sleep 0.05; done; echo from the job";
    s.send(line + " &\r");
    ASSERT_GE(wait_row(s, "The Process Identification Number is "), 0) << s.dump();
    const long pid = reported_pid(s);
    ASSERT_GT(pid, 0) << s.dump();
    EXPECT_GE(row_with(s, "[1] " + std::to_string(pid)), 0) << s.dump();
    ASSERT_TRUE(prompt_below(s, "0>", row_with(s, "The Process Identification Number is "))) << s.dump();
    // Its own process group, in the shell's session, and not the one the terminal serves.
    ProcStat st;
    ASSERT_TRUE(proc_stat(pid, st));
    EXPECT_EQ(st.pgrp, pid);
    ProcStat shell;
    ASSERT_TRUE(proc_stat(s.pid(), shell));
    EXPECT_EQ(st.session, shell.session);
    EXPECT_NE(st.terminal_group, pid);
    EXPECT_EQ(st.terminal_group, shell.pgrp);

    const int listed = run(s, "jobs");
    EXPECT_GE(row_with(s, "[1]+  Running  " + line, listed), 0) << s.dump();
    std::ofstream(s.dir() + "/go") << "";
    // Its output reaches the terminal while the shell waits for a line.
    ASSERT_GE(wait_row(s, "from the job"), 0) << s.dump();
    // Reaped as soon as it ends, and reported before the next prompt, not in the middle of a line.
    ASSERT_TRUE(s.wait_until([&] {
        ProcStat st;
        return !proc_stat(pid, st);
    })) << s.dump();
    EXPECT_EQ(row_with(s, "Done"), -1) << s.dump();
    s.send("\r");
    const int done = wait_row(s, "[1]+  Done  " + line);
    ASSERT_GE(done, 0) << s.dump();
    ASSERT_TRUE(prompt_below(s, "0>", done)) << s.dump();
    EXPECT_EQ(row_with(s, "[1]", run(s, "jobs")), -1) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A background job that reads the terminal stops, as in bash; fg gives it the terminal and it
// reads what is typed. fg also brings a running background job to the foreground.
TEST(BackgroundJobs, AReadStopsTheJobAndFgGivesItTheTerminal) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("read answer; echo \"got $answer\" &\r");
    ASSERT_GE(wait_row(s, "The Process Identification Number is "), 0) << s.dump();
    const long pid = reported_pid(s);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(s.wait_until([&] {
        ProcStat st;
        return proc_stat(pid, st) && st.state == 'T';
    })) << s.dump();
    s.send("\r");
    const int stopped = wait_row(s, "[1]+  Stopped  read answer; echo \"got $answer\"");
    ASSERT_GE(stopped, 0) << s.dump();
    ASSERT_TRUE(prompt_below(s, "0>", stopped)) << s.dump();
    s.send("fg %1\r");
    ASSERT_GE(wait_row(s, "read answer; echo \"got $answer\"", stopped + 1), 0) << s.dump();
    ASSERT_TRUE(s.wait_until([&] {
        ProcStat st;
        return proc_stat(pid, st) && st.terminal_group == pid;
    })) << s.dump();
    s.send("yes\r");
    const int got = wait_row(s, "got yes", stopped + 1);
    ASSERT_GE(got, 0) << s.dump();
    ASSERT_TRUE(prompt_below(s, "0>", got)) << s.dump();

    const int started = run(s, "sleep 30 &");
    long sleeper = 0;
    const int reported = row_with(s, "The Process Identification Number is ", started);
    ASSERT_GE(reported, 0) << s.dump();
    std::sscanf(s.row(reported).c_str(), "The Process Identification Number is %ld.", &sleeper);
    ASSERT_GT(sleeper, 0) << s.dump();
    // The command processor holds a Ctrl-C that comes before it has started sleep until sleep
    // ends: the key waits for sleep.
    ASSERT_TRUE(s.wait_until([&] { return group_runs(sleeper, "sleep"); })) << s.dump();
    s.send("fg %1\r");
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    ASSERT_TRUE(s.wait_until([&] {
        ProcStat st;
        return proc_stat(sleeper, st) && st.terminal_group == sleeper;
    })) << s.dump();
    s.send(keys::ctrl('c'));
    EXPECT_TRUE(s.wait_for("130>")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A job is listed as its line was written, whatever the shell made of it on the way: an
// alias's text, an association's command, a "~" expanded, a program's full path.
TEST(BackgroundJobs, JobsAreListedAsTheirLinesWereWritten) {
    harness::SessionOptions o = with_status_prompt();
    const harness::TempDir home;
    const std::string bin = home.mkdir("bin");
    o.env["HOME"] = home.path();
    o.env["PATH"] = bin + ":/usr/bin:/bin";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    { std::ofstream(bin + "/napper") << "#!/bin/sh\necho napping; exec sleep 30\n"; }
    ASSERT_EQ(::chmod((bin + "/napper").c_str(), 0755), 0);
    ::mkdir((s.dir() + "/napper").c_str(), 0755);  // a folder named like the program
    std::ofstream(s.dir() + "/long.nap") << "echo napping; sleep 30\n";
    run(s, "alias nap = 'echo napping; sleep 30'");  // quoted: a ";" outside quotes ends the alias line
    run(s, "ext nap = sh");
    ProcStat shell;
    ASSERT_TRUE(proc_stat(s.pid(), shell));
    const std::vector<std::string> lines = {"nap", "napper", "long.nap", "~/bin/napper"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const int typed = run_until(s, lines[i], "napping");
        ASSERT_GE(typed, 0) << s.dump();
        // The program holds the terminal before Ctrl-Z is typed, or the key would be the shell's;
        // and /bin/sh is not half-way through starting sleep, where the stop would catch the
        // child alone.
        ASSERT_TRUE(harness::program_at_rest(s));
        s.send(keys::ctrl('z'));
        const int at = wait_row(s, "[" + std::to_string(i + 1) + "]+  Stopped  ", typed);
        ASSERT_GE(at, 0) << s.dump();
        EXPECT_EQ(s.row(at), "[" + std::to_string(i + 1) + "]+  Stopped  " + lines[i]);
        ASSERT_TRUE(prompt_below(s, "148>", at)) << s.dump();
    }
    const int bg = run_until(s, "nap &", "napping");
    ASSERT_GE(bg, 0) << s.dump();
    // The job's output may land after the prompt: the listing is found by its own rows.
    s.send("jobs\r");
    const int listed = wait_row(s, "[5]+  Running  nap", bg) - static_cast<int>(lines.size());
    ASSERT_GT(listed, bg) << s.dump();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_GE(row_with(s,
                           "[" + std::to_string(i + 1) + "]" + (i + 1 == lines.size() ? "-" : " ") +
                               "  Stopped  " + lines[i],
                           listed),
                  0)
            << s.dump();
    }
    s.send("exit\r");
    ASSERT_GE(wait_row(s, "There are stopped jobs.", listed), 0) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// The shell has handed the terminal to a program (or keys would be the shell's own).
bool terminal_handed_over(const PtySession& s) {
    ProcStat shell;
    return proc_stat(s.pid(), shell) && shell.terminal_group != shell.pgrp;
}

// The process group that holds the terminal, or 0.
long terminal_group(const PtySession& s) {
    ProcStat shell;
    return proc_stat(s.pid(), shell) ? shell.terminal_group : 0;
}

// Runs `line` in the foreground and stops it with Ctrl-Z once it holds the terminal and runs
// sleep; the row of the report. `group` is the job's process group.
int stopped_job(PtySession& s, const std::string& line, int number, long* group = nullptr) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    if (!s.wait_until([&] { return terminal_handed_over(s) && group_runs(terminal_group(s), "sleep"); }))
        return -1;
    if (group != nullptr) *group = terminal_group(s);
    s.send(keys::ctrl('z'));
    const int at = wait_row(s, "[" + std::to_string(number) + "]+  Stopped  " + line, from);
    if (at < 0 || !prompt_below(s, "148>", at)) return -1;
    return at;
}

// Whether no process is left in the process group `group`.
bool group_gone(long group) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool any = false;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ProcStat st;
        if (proc_stat(std::atol(e->d_name), st) && st.pgrp == group && st.state != 'Z') any = true;
    }
    ::closedir(proc);
    return !any;
}

// "kill [-SIG] %N" signals every process of the job's group, not only its leader; a stopped
// job is continued after the signal so that it acts on it.
TEST(JobSpecs, KillSignalsTheJobsProcessGroup) {
    struct Case {
        bool stopped;  // the job stopped with Ctrl-Z, else started with "&"
        const char* kill;
        const char* report;  // before the next prompt
        bool ends;
    };
    const Case cases[] = {
        {false, "kill %1", "[1]+  Terminated  sleep 30; echo after", true},
        {true, "kill %1", "[1]+  Terminated  sleep 30; echo after", true},
        {false, "kill -INT %+", "[1]+  Interrupt  sleep 30; echo after", true},
        {true, "kill -9 %sleep", "[1]+  Killed  sleep 30; echo after", true},
        {false, "kill -STOP %?after", "[1]+  Stopped  sleep 30; echo after", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill + std::string(c.stopped ? ", stopped" : ", running"));
        PtySession s(with_status_prompt());
        ASSERT_TRUE(s.wait_for("0>")) << s.dump();
        const std::string line = "sleep 30; echo after";
        long pid = 0;
        if (c.stopped) {
            ASSERT_GE(stopped_job(s, line, 1, &pid), 0) << s.dump();
        } else {
            run(s, line + " &");
            pid = reported_pid(s);
        }
        ASSERT_GT(pid, 0) << s.dump();
        ASSERT_TRUE(s.wait_until([&] { return group_runs(pid, "sleep"); })) << s.dump();
        const int typed = run(s, c.kill);
        EXPECT_GE(row_with(s, c.report, typed), 0) << s.dump();
        if (c.ends) {
            EXPECT_TRUE(s.wait_until([&] { return group_gone(pid); })) << "a process of the job lives on";
        } else {
            ProcStat st;
            EXPECT_TRUE(proc_stat(pid, st) && st.state == 'T');
            ::kill(static_cast<pid_t>(-pid), SIGKILL);
            ::kill(static_cast<pid_t>(-pid), SIGCONT);
        }
    }
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("kill %3\r");
    EXPECT_GE(wait_row(s, "kill: %3: no such job"), 0) << s.dump();
}

// "%N", "%+", "%-", "%%", "%", "%name" and "%?text" alone bring the job to the foreground;
// "%N &" sends it on in the background.
TEST(JobSpecs, ASpecAloneBringsTheJobBack) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    ASSERT_GE(stopped_job(s, "sleep 31", 1), 0) << s.dump();
    ASSERT_GE(stopped_job(s, "sleep 32", 2), 0) << s.dump();
    struct Case {
        const char* spec;
        int number;  // the job it names (the current one afterwards)
        const char* line;
    };
    const Case cases[] = {
        {"%-", 1, "sleep 31"}, {"%+", 1, "sleep 31"}, {"%2", 2, "sleep 32"}, {"%?31", 1, "sleep 31"},
        {"%%", 1, "sleep 31"}, {"%-", 2, "sleep 32"}, {"%", 2, "sleep 32"},  {"%sleep 31", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const int from = s.cursor().row;
        s.send(std::string(c.spec) + "\r");
        if (c.number == 0) {
            // With a blank inside it is no spec: the command processor gets the line.
            EXPECT_TRUE(prompt_below(s, "127>", from)) << s.dump();
            continue;
        }
        // fg shows the job's line, gives it the terminal and waits for it.
        ASSERT_GE(wait_row(s, std::string(c.line), from + 1), 0) << s.dump();
        EXPECT_EQ(s.row(wait_row(s, std::string(c.line), from + 1)), c.line);
        ASSERT_TRUE(s.wait_until([&] { return terminal_handed_over(s); })) << s.dump();
        s.send(keys::ctrl('z'));
        const int at = wait_row(s, "[" + std::to_string(c.number) + "]+  Stopped  " + c.line, from);
        ASSERT_GE(at, 0) << s.dump();
        ASSERT_TRUE(prompt_below(s, "148>", at)) << s.dump();
    }
    int from = s.cursor().row;
    s.send("%2 &\r");
    EXPECT_GE(wait_row(s, "[2]+ sleep 32 &", from), 0) << s.dump();
    EXPECT_TRUE(any_prompt_below(s, from)) << s.dump();
    EXPECT_GE(row_with(s, "[2]+  Running  sleep 32", run(s, "jobs")), 0) << s.dump();
    for (const char* missing : {"%7", "%7 &"}) {
        from = s.cursor().row;
        s.send(std::string(missing) + "\r");
        const bool ampersand = std::string(missing).back() == '&';
        EXPECT_GE(wait_row(s, std::string(ampersand ? "bg" : "fg") + ": no such job", from), 0) << s.dump();
        EXPECT_TRUE(any_prompt_below(s, from)) << s.dump();
    }
    s.send("exit\r");
    ASSERT_GE(wait_row(s, "There are stopped jobs."), 0) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// "wait" waits for the jobs named (a spec or the leader's pid), or for every running one; the
// status is the last one's; Ctrl-C ends the wait and the jobs run on.
TEST(JobSpecs, WaitForJobs) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    // Each job waits for a file the test makes once the shell waits, so none ends before.
    const auto shell_waits = [&] {
        return proc_file("/proc/" + std::to_string(s.pid()) + "/wchan") == "sigsuspend";
    };
    const auto release = [&](const std::string& name) { std::ofstream(s.dir() + "/" + name) << ""; };
    run(s, "while [ ! -e a ]; do sleep 0.02; done; exit 3 &");
    int typed = run_until_waiting(s, "wait %1", shell_waits);
    release("a");
    EXPECT_GE(wait_row(s, "[1]+  Exit 3  while", typed), 0) << s.dump();
    EXPECT_TRUE(prompt_below(s, "3>", typed)) << s.dump();

    run(s, "while [ ! -e b ]; do sleep 0.02; done; exit 4 &");
    run(s, "while [ ! -e c ]; do sleep 0.02; done; exit 5 &");
    typed = run_until_waiting(s, "wait", shell_waits);
    release("b");
    release("c");
    EXPECT_GE(wait_row(s, "Exit 4", typed), 0) << s.dump();
    EXPECT_GE(wait_row(s, "Exit 5", typed), 0) << s.dump();
    EXPECT_TRUE(prompt_below(s, "0>", typed)) << s.dump();

    run(s, "while [ ! -e d ]; do sleep 0.02; done; exit 6 &");
    const int started = row_with(s, "The Process Identification Number is ", typed);
    long pid = 0;
    std::sscanf(s.row(started).c_str(), "The Process Identification Number is %ld.", &pid);
    ASSERT_GT(pid, 0) << s.dump();
    typed = run_until_waiting(s, "wait " + std::to_string(pid), shell_waits);
    release("d");
    EXPECT_TRUE(prompt_below(s, "6>", typed)) << s.dump();

    run(s, "sleep 30 &");
    typed = run_until_waiting(s, "wait %+", shell_waits);
    s.send(keys::ctrl('c'));
    EXPECT_TRUE(prompt_below(s, "130>", typed)) << s.dump();
    EXPECT_GE(row_with(s, "[1]+  Running  sleep 30", run(s, "jobs")), 0) << s.dump();

    typed = s.cursor().row;
    s.send("wait %9\r");
    EXPECT_GE(wait_row(s, "wait: %9: no such job", typed), 0) << s.dump();
    EXPECT_TRUE(any_prompt_below(s, typed)) << s.dump();
}

// "detach CMD" keeps its start in a session of its own, with no terminal, and is no job.
TEST(BackgroundJobs, DetachIsNoJob) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("detach sleep 30\r");
    ASSERT_GE(wait_row(s, "The Process Identification Number is "), 0) << s.dump();
    const long pid = reported_pid(s);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(row_with(s, "[1]"), -1) << s.dump();
    ProcStat st;
    ASSERT_TRUE(proc_stat(pid, st));
    ProcStat shell;
    ASSERT_TRUE(proc_stat(s.pid(), shell));
    EXPECT_NE(st.session, shell.session);
    EXPECT_EQ(st.terminal_group, -1);  // no terminal at all
    EXPECT_EQ(row_with(s, "[1]", run(s, "jobs")), -1) << s.dump();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

}  // namespace
