// Job control in a real terminal: Ctrl-Z gives the prompt back, jobs/fg/bg, reports of jobs
// that end, the terminal and its modes handed to the program that runs and taken back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

// The prompt shows the last status, so "$r" can be read off the screen.
harness::SessionOptions with_status_prompt() {
    harness::SessionOptions o;
    o.env["PROMPT"] = "$r> ";
    return o;
}

// The first row at or after `from` that contains `text`, or -1.
int row_with(const PtySession& s, const std::string& text, int from = 0) {
    for (int r = from; r < 25; ++r) {
        if (s.row(r).find(text) != std::string::npos) return r;
    }
    return -1;
}

bool shows_row(PtySession& s, const std::string& text, int timeout_ms = 5000) {
    const bool seen = s.wait_until([&] { return row_with(s, text) >= 0; }, timeout_ms);
    s.settle(150);
    return seen;
}

// The last row that is exactly `text` (a prompt), or -1.
int last_row_is(const PtySession& s, const std::string& text) {
    for (int r = 24; r >= 0; --r) {
        if (s.row(r) == text) return r;
    }
    return -1;
}

bool prompt_after(PtySession& s, const std::string& prompt, int row) {
    const bool seen = s.wait_until([&] { return last_row_is(s, prompt) > row; });
    s.settle(100);
    return seen;
}

// /proc/PID/stat, "" once the process is gone: it may go between the open and the read, where
// a stream would throw.
std::string proc_stat(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// Children of `parent` that have ended and were not reaped.
int zombies_of(pid_t parent) {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string text = proc_stat(e->d_name);
        const std::size_t paren = text.rfind(')');
        if (paren == std::string::npos) continue;
        std::istringstream rest(text.substr(paren + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state == 'Z') ++count;
    }
    ::closedir(proc);
    return count;
}

// Ended within three seconds: no such process, or one that waits to be reaped by its new
// parent. Polled on its own clock: once the shell has ended the
// session's waits return at once, and a signalled process may still be on its way out.
bool process_gone(pid_t pid, PtySession& s) {
    const auto gone = [&] {
        const std::string text = proc_stat(std::to_string(pid));
        const std::size_t paren = text.rfind(')');
        return paren == std::string::npos || text.substr(paren + 2, 1) == "Z";
    };
    for (int waited = 0; waited < 3000; waited += 10) {
        if (s.wait_until(gone, 10)) return true;
        ::usleep(10000);
    }
    return gone();
}

pid_t read_pid(const std::string& path) {
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
}

TEST(JobControl, CtrlZStopsTheProgramAndFgContinuesIt) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    s.send("sleep 1; sleep 1; echo woke\r");
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    s.settle(200);
    s.send(keys::ctrl('z'));
    ASSERT_TRUE(shows_row(s, "[1]+  Stopped  sleep 1; sleep 1; echo woke")) << s.dump();
    EXPECT_TRUE(s.wait_for("148>")) << s.dump();  // 128 + SIGTSTP
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    // Stopped, it never gets to its echo.
    s.settle(1500);
    EXPECT_EQ(last_row_is(s, "woke"), -1) << s.dump();
    s.send("jobs\r");
    const int listed = row_with(s, "jobs");
    ASSERT_TRUE(s.wait_until([&] {
        return row_with(s, "[1]+  Stopped  sleep 1; sleep 1; echo woke", listed) > listed;
    })) << s.dump();
    s.settle(100);
    s.send("fg\r");
    // The program's title again while it runs, the shell's after it.
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    ASSERT_TRUE(s.wait_until([&] { return last_row_is(s, "woke") >= 0; })) << s.dump();
    const int woke = last_row_is(s, "woke");
    EXPECT_EQ(s.row(woke - 1), "sleep 1; sleep 1; echo woke") << s.dump();  // fg shows the job's line
    EXPECT_TRUE(prompt_after(s, "0>", woke)) << s.dump();
    EXPECT_EQ(s.title(), "Kestrune 1.9.1");
    s.send("jobs\r");
    s.settle(300);
    EXPECT_EQ(row_with(s, "Stopped", woke), -1) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// Jobs that read the terminal: each one "bg" sends on stops again at once, so every case
// starts from three stopped jobs.
TEST(JobControl, JobSpecsAndMissingJobs) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    for (const char* line : {"cat", "cat -u", "tr a b"}) {
        s.send(std::string(line) + "\r");
        s.settle(300);
        s.send(keys::ctrl('z'));
        ASSERT_TRUE(shows_row(s, std::string("Stopped  ") + line)) << s.dump();
    }
    s.send("clear\r");
    s.settle(200);
    s.send("jobs\r");
    EXPECT_TRUE(shows_row(s, "[1]   Stopped  cat")) << s.dump();
    EXPECT_TRUE(shows_row(s, "[2]-  Stopped  cat -u")) << s.dump();
    EXPECT_TRUE(shows_row(s, "[3]+  Stopped  tr a b")) << s.dump();
    struct Case {
        const char* command;
        const char* shown;  // what bg writes (the job becomes the current one), or the error
    };
    const std::vector<Case> cases = {
        {"bg %-", "[2]+ cat -u &"},     {"bg %1", "[1]+ cat &"},
        {"bg 3", "[3]+ tr a b &"},      {"bg %-", "[1]+ cat &"},
        {"bg %tr", "[3]+ tr a b &"},    {"bg %?-u", "[2]+ cat -u &"},
        {"bg", "[2]+ cat -u &"},        {"bg %%", "[2]+ cat -u &"},
        {"bg %cat", "bg: no such job"},  // two jobs begin so
        {"bg %9", "bg: no such job"},   {"bg %?nothing", "bg: no such job"},
        {"fg %7", "fg: no such job"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        s.send("clear\r");
        s.settle(300);
        s.send(std::string(c.command) + "\r");
        EXPECT_TRUE(shows_row(s, c.shown)) << s.dump();
    }
    s.send("exit\r");
    EXPECT_TRUE(shows_row(s, "There are stopped jobs.")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A job sent on with bg ends while the next line is being typed: the shell reaps it at once
// (no zombie), says nothing while the line is edited, and reports it before the next prompt.
TEST(JobControl, BackgroundJobsAreReportedBeforeTheNextPrompt) {
    struct Case {
        const char* line;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"sleep 0.6; echo written", "[1]+  Done  sleep 0.6; echo written"},
        {"sleep 0.6; echo written; exit 3", "[1]+  Exit 3  sleep 0.6; echo written; exit 3"},
        {"sleep 0.6; echo written; kill -9 $$", "[1]+  Killed  sleep 0.6; echo written; kill -9 $$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PtySession s(with_status_prompt());
        ASSERT_TRUE(s.wait_for("0>")) << s.dump();
        s.send(std::string(c.line) + "\r");
        s.settle(200);
        s.send(keys::ctrl('z'));
        ASSERT_TRUE(shows_row(s, "Stopped")) << s.dump();
        s.send("bg\r");
        ASSERT_TRUE(shows_row(s, std::string("[1]+ ") + c.line + " &")) << s.dump();
        s.send("echo typed meanwhile");
        ASSERT_TRUE(shows_row(s, "written")) << s.dump();
        s.settle(500);
        EXPECT_EQ(zombies_of(s.pid()), 0);
        EXPECT_EQ(row_with(s, c.report), -1) << s.dump();  // not in the middle of the line
        EXPECT_NE(row_with(s, "> echo typed meanwhile"), -1) << s.dump();
        s.send("\r");
        ASSERT_TRUE(shows_row(s, c.report)) << s.dump();
        const int typed = row_with(s, "> echo typed meanwhile");
        const int output = row_with(s, "typed meanwhile", typed + 1);
        const int report = row_with(s, c.report);
        EXPECT_NE(typed, -1) << s.dump();
        EXPECT_GT(output, typed) << s.dump();
        EXPECT_GT(report, output) << s.dump();
        EXPECT_TRUE(prompt_after(s, "0>", report)) << s.dump();
        s.send("jobs\r");
        s.settle(300);
        EXPECT_EQ(row_with(s, "[1]", report + 1), -1) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
}

TEST(JobControl, CtrlCReachesOnlyTheForegroundJob) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("sleep 4\r");
    s.settle(300);
    s.send(keys::ctrl('z'));
    ASSERT_TRUE(shows_row(s, "Stopped  sleep 4")) << s.dump();
    s.send("bg\r");
    ASSERT_TRUE(shows_row(s, "[1]+ sleep 4 &")) << s.dump();
    s.send("sleep 30\r");
    s.settle(300);
    s.send(keys::ctrl('c'));
    EXPECT_TRUE(s.wait_for("130>")) << s.dump();
    s.send("clear\r");
    s.settle(200);
    s.send("jobs\r");
    EXPECT_TRUE(shows_row(s, "[1]+  Running  sleep 4")) << s.dump();
    // The shell's own group holds the terminal again: its Ctrl-C is its own.
    s.signal(SIGINT);
    s.settle(100);
    EXPECT_TRUE(s.running());
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// exit, Ctrl-D and Alt-X with a stopped job: refused once with a warning; the second time the
// shell ends and the job gets a hang-up.
TEST(JobControl, StoppedJobsHoldTheFirstExit) {
    struct Case {
        const char* name;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {"exit", "exit\r"},
        {"Ctrl-D", keys::ctrl('d')},
        {"Alt-X", keys::alt('x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtySession s(with_status_prompt());
        ASSERT_TRUE(s.wait_for("0>")) << s.dump();
        s.send("echo $$ > job.pid; exec sleep 100\r");
        s.settle(300);
        s.send(keys::ctrl('z'));
        ASSERT_TRUE(shows_row(s, "Stopped")) << s.dump();
        const pid_t job = read_pid(s.dir() + "/job.pid");
        ASSERT_GT(job, 0);
        s.send(c.keys);
        EXPECT_TRUE(shows_row(s, "There are stopped jobs.")) << s.dump();
        EXPECT_TRUE(s.running());
        EXPECT_EQ(::kill(job, 0), 0);
        s.send(c.keys);
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
        EXPECT_TRUE(process_gone(job, s));
    }
    // A line in between takes the warning back: the next exit warns again.
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("sleep 100\r");
    s.settle(300);
    s.send(keys::ctrl('z'));
    ASSERT_TRUE(shows_row(s, "Stopped")) << s.dump();
    s.send("exit\r");
    ASSERT_TRUE(shows_row(s, "There are stopped jobs.")) << s.dump();
    s.send("echo between\r");
    s.settle(200);
    s.send("clear\r");
    s.settle(200);
    s.send("exit\r");
    EXPECT_TRUE(shows_row(s, "There are stopped jobs.")) << s.dump();
    EXPECT_TRUE(s.running());
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(JobControl, HangUpReachesEveryJob) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("echo $$ > stopped.pid; exec sleep 100\r");
    s.settle(300);
    s.send(keys::ctrl('z'));
    ASSERT_TRUE(shows_row(s, "Stopped")) << s.dump();
    s.send("echo $$ > running.pid; exec sleep 100\r");
    s.settle(300);
    s.send(keys::ctrl('z'));
    ASSERT_TRUE(shows_row(s, "[2]+  Stopped")) << s.dump();
    s.send("bg\r");
    ASSERT_TRUE(shows_row(s, "[2]+ echo")) << s.dump();
    const pid_t stopped = read_pid(s.dir() + "/stopped.pid");
    const pid_t running = read_pid(s.dir() + "/running.pid");
    ASSERT_GT(stopped, 0);
    ASSERT_GT(running, 0);
    s.signal(SIGHUP);
    EXPECT_NE(s.wait_exit(), -1);
    EXPECT_TRUE(process_gone(stopped, s));
    EXPECT_TRUE(process_gone(running, s));
}

// Full-screen programs stop with their screen put away and come back with it and their modes.
TEST(JobControl, FullScreenProgramsComeBackWithTheirScreen) {
    struct Case {
        const char* program;
        const char* line;   // run in a directory holding "notes.txt"
        const char* shown;  // what the program shows of the file
        std::string quit;
    };
    const std::vector<Case> cases = {
        {"vi", "vi -u NONE -i NONE -N notes.txt", "first note", std::string(keys::Esc) + ":q!\r"},
        {"less", "less notes.txt", "first note", "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        if (::access((std::string("/usr/bin/") + c.program).c_str(), X_OK) != 0 &&
            ::access((std::string("/bin/") + c.program).c_str(), X_OK) != 0) {
            continue;  // not on this system
        }
        PtySession s(with_status_prompt());
        ASSERT_TRUE(s.wait_for("0>")) << s.dump();
        std::ofstream(s.dir() + "/notes.txt") << "first note\nsecond note\n";
        s.send(std::string(c.line) + "\r");
        ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && row_with(s, c.shown) >= 0; })) << s.dump();
        s.settle(300);
        s.send(keys::ctrl('z'));
        ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
        ASSERT_TRUE(shows_row(s, std::string("[1]+  Stopped  ") + c.line)) << s.dump();
        // Back at the prompt the terminal's modes are the user's again for the next program.
        s.send("stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig)$' | tr '\\n' ' '; echo\r");
        EXPECT_TRUE(shows_row(s, "isig icanon echo")) << s.dump();
        s.send("fg\r");
        ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && row_with(s, c.shown) >= 0; })) << s.dump();
        s.settle(300);
        // Its own modes are back: a key reaches it at once, unechoed.
        const termios modes = s.modes();
        EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u) << harness::describe_modes(modes);
        s.send(c.quit);
        ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
        EXPECT_TRUE(s.wait_until([&] { return last_row_is(s, "0>") >= 0; })) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
}

// The modes a program sets with stty stay for the programs after it; a program killed while
// it had the terminal raw leaves the modes the shell last saw.
TEST(JobControl, TerminalModesBetweenPrograms) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("stty intr ^G\r");
    s.settle(300);
    s.send("stty -a | grep -o 'intr = [^;]*'\r");
    EXPECT_TRUE(shows_row(s, "intr = ^G")) << s.dump();
    s.send("clear\r");
    s.settle(200);
    s.send("stty raw -echo; kill -9 $$\r");
    EXPECT_TRUE(s.wait_for("137>")) << s.dump();
    s.send("stty -a | grep -oE 'intr = [^;]*|-?icanon|-?echo ' | tr '\\n' ' '; echo\r");
    EXPECT_TRUE(shows_row(s, "intr = ^G icanon echo")) << s.dump();
    s.send("stty intr ^C\r");
    s.settle(300);
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(JobControl, NoZombiesAfterManyShortJobs) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    constexpr int kJobs = 200;
    for (int i = 0; i < kJobs; i += 20) {
        std::string batch;
        for (int j = 0; j < 20; ++j) batch += (j % 2 ? "true\r" : "false\r");
        s.send(batch);
        s.settle(50);
    }
    s.send("echo all ran\r");
    ASSERT_TRUE(s.wait_until([&] { return s.screen().find("all ran\n") != std::string::npos; }, 20000))
        << s.dump();
    // The last program's output comes a moment before the shell has reaped it.
    EXPECT_TRUE(s.wait_until([&] { return zombies_of(s.pid()) == 0; }, 2000));
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

}  // namespace
