// Job control in a real terminal: Ctrl-Z gives the prompt back, jobs/fg/bg, reports of jobs
// that end, the terminal and its modes handed to the program that runs and taken back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/processes.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::at_prompt;
using harness::back_at_prompt;
using harness::group_gone;
using harness::group_stopped;
using harness::last_row_is;
using harness::next_line;
using harness::program_at_rest;
using harness::program_waits_for_keys;
using harness::PtySession;
using harness::row_with;
using harness::zombies_of;
namespace keys = harness::keys;

namespace {

// The prompt shows the last status, so "$r" can be read off the screen.
harness::SessionOptions with_status_prompt() {
    harness::SessionOptions o;
    o.env["PROMPT"] = "$r> ";
    return o;
}

// A row showing `text`: the screen is read once the shell is back for a line (next_line,
// back_at_prompt), so what the line printed is there.
::testing::AssertionResult shows_row(PtySession& s, const std::string& text) {
    if (row_with(s, text) >= 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no row shows \"" << text << "\"\n" << s.dump();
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

// Waits until the job has written its pid to `path` and gives it.
pid_t wait_pid(PtySession& s, const std::string& path) {
    pid_t pid = 0;
    s.wait_until([&] { return (pid = read_pid(path)) > 0; });
    return pid;
}

bool prompt_after(PtySession& s, const std::string& prompt, int row) {
    return s.wait_until([&] { return last_row_is(s, prompt) > row; });
}

// How many lines the shell has started to read.
int lines_read(const PtySession& s) {
    int n = 0;
    for (std::size_t at = s.output().find(harness::kPasteMarksOn); at != std::string::npos;
         at = s.output().find(harness::kPasteMarksOn, at + 1))
        ++n;
    return n;
}

TEST(JobControl, CtrlZStopsTheProgramAndFgContinuesIt) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    s.send("sleep 1; sleep 1; echo woke\r");
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    ASSERT_TRUE(program_at_rest(s));
    const pid_t job = s.foreground();
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
    ASSERT_TRUE(shows_row(s, "[1]+  Stopped  sleep 1; sleep 1; echo woke"));
    EXPECT_TRUE(s.wait_for("148>")) << s.dump();  // 128 + SIGTSTP
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    // Stopped, it never gets to its echo.
    EXPECT_TRUE(s.wait_until([&] { return group_stopped(job); })) << "job " << job << " runs on";
    EXPECT_EQ(last_row_is(s, "woke"), -1) << s.dump();
    ASSERT_TRUE(next_line(s, "jobs\r"));
    const int listed = row_with(s, "jobs");
    EXPECT_GT(row_with(s, "[1]+  Stopped  sleep 1; sleep 1; echo woke", listed), listed) << s.dump();
    EXPECT_TRUE(group_stopped(job));
    EXPECT_EQ(last_row_is(s, "woke"), -1) << s.dump();
    s.send("fg\r");
    // The program's title again while it runs, the shell's after it.
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    ASSERT_TRUE(s.wait_until([&] { return last_row_is(s, "woke") >= 0; })) << s.dump();
    const int woke = last_row_is(s, "woke");
    EXPECT_EQ(s.row(woke - 1), "sleep 1; sleep 1; echo woke") << s.dump();  // fg shows the job's line
    EXPECT_TRUE(prompt_after(s, "0>", woke)) << s.dump();
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    ASSERT_TRUE(next_line(s, "jobs\r"));
    EXPECT_EQ(row_with(s, "Stopped", woke), -1) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// Jobs that read the terminal: each one "bg" sends on stops again at once, so every case
// starts from three stopped jobs.
TEST(JobControl, JobSpecsAndMissingJobs) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    std::vector<pid_t> groups;
    for (const char* line : {"cat", "cat -u", "tr a b"}) {
        s.send(std::string(line) + "\r");
        ASSERT_TRUE(program_waits_for_keys(s));
        groups.push_back(s.foreground());
        ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
        ASSERT_TRUE(shows_row(s, std::string("Stopped  ") + line));
    }
    ASSERT_TRUE(next_line(s, "clear\r"));
    ASSERT_TRUE(next_line(s, "jobs\r"));
    EXPECT_TRUE(shows_row(s, "[1]   Stopped  cat"));
    EXPECT_TRUE(shows_row(s, "[2]-  Stopped  cat -u"));
    EXPECT_TRUE(shows_row(s, "[3]+  Stopped  tr a b"));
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
        // The job the last case sent on has stopped again, and the shell has seen it by the
        // time it reads the line after the next one.
        ASSERT_TRUE(s.wait_until([&] {
            for (pid_t g : groups)
                if (!group_stopped(g)) return false;
            return true;
        })) << s.dump();
        ASSERT_TRUE(next_line(s, "clear\r"));
        ASSERT_TRUE(next_line(s, std::string(c.command) + "\r"));
        EXPECT_TRUE(shows_row(s, c.shown));
    }
    ASSERT_TRUE(next_line(s, "exit\r"));
    EXPECT_TRUE(shows_row(s, "There are stopped jobs."));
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
        ASSERT_TRUE(program_at_rest(s));
        const pid_t job = s.foreground();
        ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
        ASSERT_TRUE(shows_row(s, "Stopped"));
        ASSERT_TRUE(next_line(s, "bg\r"));
        ASSERT_TRUE(shows_row(s, std::string("[1]+ ") + c.line + " &"));
        const std::size_t sent_on = s.output().size();
        s.send("echo typed meanwhile");
        ASSERT_TRUE(s.wait_for_output("written\r\n", 5000, sent_on)) << s.dump();
        EXPECT_TRUE(s.wait_until([&] { return group_gone(job); })) << "job " << job << " left behind";
        ASSERT_TRUE(harness::handled(s));  // back to reading keys after the job's end
        EXPECT_EQ(zombies_of(s.pid()), 0);
        EXPECT_EQ(row_with(s, c.report), -1) << s.dump();  // not in the middle of the line
        EXPECT_NE(row_with(s, "> echo typed meanwhile"), -1) << s.dump();
        ASSERT_TRUE(next_line(s, "\r"));
        ASSERT_TRUE(shows_row(s, c.report));
        const int typed = row_with(s, "> echo typed meanwhile");
        const int output = row_with(s, "typed meanwhile", typed + 1);
        const int report = row_with(s, c.report);
        EXPECT_NE(typed, -1) << s.dump();
        EXPECT_GT(output, typed) << s.dump();
        EXPECT_GT(report, output) << s.dump();
        EXPECT_TRUE(prompt_after(s, "0>", report)) << s.dump();
        ASSERT_TRUE(next_line(s, "jobs\r"));
        EXPECT_EQ(row_with(s, "[1]", report + 1), -1) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
}

TEST(JobControl, CtrlCReachesOnlyTheForegroundJob) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("sleep 4\r");
    ASSERT_TRUE(program_at_rest(s));
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
    ASSERT_TRUE(shows_row(s, "Stopped  sleep 4"));
    ASSERT_TRUE(next_line(s, "bg\r"));
    ASSERT_TRUE(shows_row(s, "[1]+ sleep 4 &"));
    s.send("sleep 30\r");
    ASSERT_TRUE(program_at_rest(s));
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('c')));
    EXPECT_TRUE(s.wait_for("130>")) << s.dump();
    ASSERT_TRUE(next_line(s, "clear\r"));
    ASSERT_TRUE(next_line(s, "jobs\r"));
    EXPECT_TRUE(shows_row(s, "[1]+  Running  sleep 4"));
    // The shell's own group holds the terminal again: its Ctrl-C is its own.
    s.signal(SIGINT);
    ASSERT_TRUE(harness::handled(s));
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
        const pid_t job = wait_pid(s, s.dir() + "/job.pid");
        ASSERT_GT(job, 0);
        ASSERT_TRUE(program_at_rest(s));
        ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
        ASSERT_TRUE(shows_row(s, "Stopped"));
        ASSERT_TRUE(next_line(s, c.keys));
        EXPECT_TRUE(shows_row(s, "There are stopped jobs."));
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
    ASSERT_TRUE(program_at_rest(s));
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
    ASSERT_TRUE(shows_row(s, "Stopped"));
    ASSERT_TRUE(next_line(s, "exit\r"));
    ASSERT_TRUE(shows_row(s, "There are stopped jobs."));
    ASSERT_TRUE(next_line(s, "echo between\r"));
    ASSERT_TRUE(next_line(s, "clear\r"));
    ASSERT_TRUE(next_line(s, "exit\r"));
    EXPECT_TRUE(shows_row(s, "There are stopped jobs."));
    EXPECT_TRUE(s.running());
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(JobControl, HangUpReachesEveryJob) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    s.send("echo $$ > stopped.pid; exec sleep 100\r");
    const pid_t stopped = wait_pid(s, s.dir() + "/stopped.pid");
    ASSERT_TRUE(program_at_rest(s));
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
    ASSERT_TRUE(shows_row(s, "Stopped"));
    s.send("echo $$ > running.pid; exec sleep 100\r");
    const pid_t running = wait_pid(s, s.dir() + "/running.pid");
    ASSERT_TRUE(program_at_rest(s));
    ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
    ASSERT_TRUE(shows_row(s, "[2]+  Stopped"));
    ASSERT_TRUE(next_line(s, "bg\r"));
    ASSERT_TRUE(shows_row(s, "[2]+ echo"));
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
    const auto reads_keys_raw = [](const PtySession& s) {
        return (s.modes().c_lflag & (ICANON | ECHO)) == 0;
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
        // Its screen is up and it waits for a key in its own modes.
        ASSERT_TRUE(harness::program_waits_for_keys(s));
        ASSERT_TRUE(reads_keys_raw(s)) << harness::describe_modes(s.modes());
        ASSERT_TRUE(back_at_prompt(s, keys::ctrl('z')));
        EXPECT_FALSE(s.alt_screen());
        ASSERT_TRUE(shows_row(s, std::string("[1]+  Stopped  ") + c.line));
        // Back at the prompt the terminal's modes are the user's again for the next program.
        ASSERT_TRUE(next_line(
            s, "stty -a | tr ' ;' '\\n\\n' | grep -E '^-?(icanon|echo|isig)$' | tr '\\n' ' '; echo\r"));
        EXPECT_TRUE(shows_row(s, "isig icanon echo"));
        s.send("fg\r");
        ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && row_with(s, c.shown) >= 0; })) << s.dump();
        // Its own modes are back: a key reaches it at once, unechoed.
        EXPECT_TRUE(reads_keys_raw(s)) << harness::describe_modes(s.modes());
        ASSERT_TRUE(back_at_prompt(s, c.quit));
        EXPECT_FALSE(s.alt_screen());
        EXPECT_NE(last_row_is(s, "0>"), -1) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
}

// The modes a program sets with stty stay for the programs after it; a program killed while
// it had the terminal raw leaves the modes the shell last saw.
TEST(JobControl, TerminalModesBetweenPrograms) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(s.wait_for("0>")) << s.dump();
    ASSERT_TRUE(next_line(s, "stty intr ^G\r"));
    ASSERT_TRUE(next_line(s, "stty -a | grep -o 'intr = [^;]*'\r"));
    EXPECT_TRUE(shows_row(s, "intr = ^G"));
    ASSERT_TRUE(next_line(s, "clear\r"));
    ASSERT_TRUE(next_line(s, "stty raw -echo; kill -9 $$\r"));
    EXPECT_TRUE(s.wait_for("137>")) << s.dump();
    ASSERT_TRUE(next_line(s, "stty -a | grep -oE 'intr = [^;]*|-?icanon|-?echo ' | tr '\\n' ' '; echo\r"));
    EXPECT_TRUE(shows_row(s, "intr = ^G icanon echo"));
    ASSERT_TRUE(next_line(s, "stty intr ^C\r"));
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(JobControl, NoZombiesAfterManyShortJobs) {
    PtySession s(with_status_prompt());
    ASSERT_TRUE(at_prompt(s));
    constexpr int kJobs = 200;
    constexpr int kBatch = 20;
    for (int i = 0; i < kJobs; i += kBatch) {
        std::string batch;
        for (int j = 0; j < kBatch; ++j) batch += (j % 2 ? "true\r" : "false\r");
        const int before = lines_read(s);
        s.send(batch);
        ASSERT_TRUE(s.wait_until([&] { return lines_read(s) >= before + kBatch; }, 20000)) << s.dump();
    }
    // Back for the next line, the shell has reaped the line's program too.
    ASSERT_TRUE(next_line(s, "echo all ran\r"));
    ASSERT_NE(s.screen().find("all ran\n"), std::string::npos) << s.dump();
    EXPECT_EQ(zombies_of(s.pid()), 0);
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

}  // namespace
