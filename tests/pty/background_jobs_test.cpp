// Lines ending in "&" in a real terminal: a job of the session in a process group of its own,
// its output on the terminal, a read from the terminal stopping it, listed, reported when it
// ends, and reachable with fg; "detach" keeps its session of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
constexpr int kRows = 50;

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

// Runs `line` at the prompt "0>" and waits for the next prompt below it; the line's row.
int run(PtySession& s, const std::string& line) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    const int typed = wait_row(s, "0> " + line, from);
    EXPECT_GE(typed, 0) << s.dump();
    EXPECT_TRUE(prompt_below(s, "0>", typed)) << s.dump();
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

bool proc_stat(long pid, ProcStat& out) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
        std::string got;
        std::getline(comm, got);
        found = got == name;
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
