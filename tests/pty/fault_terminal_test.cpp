// The terminal going away or misbehaving: a hang-up while a line is edited, a popup is open or
// a scan runs; every byte value typed and pasted; a directory removed while the scan is in it;
// a fatal signal while a popup is open. The shell ends promptly, without spinning and without
// waiting on a terminal that is gone, and leaves a terminal that is still there as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/big_tree.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

// Processor time used by the children reaped so far, in milliseconds.
long long children_cpu_ms() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

using harness::cursor_shape_reset;

// A state the shell is brought into before the terminal goes away.
struct State {
    const char* name;
    std::vector<std::string> args;
    std::function<bool(PtySession&)> enter;  // false when the state was not reached
};

std::vector<State> states() {
    return {
        {"editing a line",
         {"-q"},
         [](PtySession& s) {
             s.send("echo half typed");
             return s.wait_for("half typed");
         }},
        {"history popup",
         {"-q"},
         [](PtySession& s) {
             if (!harness::next_line(s, ": one\r") || !harness::next_line(s, ": two\r")) return false;
             s.send(keys::alt('h'));
             return s.wait_until(
                 [&] { return s.alt_screen() && s.screen().find(": two") != std::string::npos; });
         }},
        {"completion popup",
         {"-q", "-w"},
         [](PtySession& s) {
             s.send("ls fil");
             s.send(keys::Tab);
             return s.wait_until(
                 [&] { return s.alt_screen() && s.screen().find("file2") != std::string::npos; });
         }},
    };
}

SessionOptions with_files(const std::vector<std::string>& args, const TempDir& d) {
    d.file("file1");
    d.file("file2");
    SessionOptions o;
    o.args = args;
    o.cwd = d.path();
    return o;
}

}  // namespace

TEST(FaultTerminal, HangUpEndsTheShellPromptly) {
    for (const State& st : states()) {
        for (const bool by_signal : {true, false}) {
            SCOPED_TRACE(std::string(st.name) + (by_signal ? ", SIGHUP" : ", terminal closed"));
            TempDir d;
            const long long cpu_before = children_cpu_ms();
            PtySession s(with_files(st.args, d));
            ASSERT_TRUE(s.wait_for("]")) << s.dump();
            ASSERT_TRUE(st.enter(s)) << s.dump();
            ASSERT_TRUE(harness::handled(s));
            if (by_signal)
                s.signal(SIGHUP);
            else
                s.close_master();
            const int status = s.wait_exit(10000);
            ASSERT_NE(status, -1) << "still running after the hang-up";
            if (by_signal) {
                EXPECT_EQ(status, 128 + SIGHUP);
                // A hang-up sent while the terminal is still there leaves it as it was found.
                EXPECT_FALSE(s.alt_screen()) << "left on the alternate screen";
                EXPECT_TRUE(s.cursor().visible);
                EXPECT_TRUE(cursor_shape_reset(s.output()));
            }
            // Ending is quick work, never a loop on a dead descriptor.
            EXPECT_LT(children_cpu_ms() - cpu_before, 3000);
        }
    }
}

TEST(FaultTerminal, FatalSignalInsideAPopupRestoresTheTerminal) {
    for (const State& st : states()) {
        for (const int sig : {SIGTERM, SIGSEGV}) {
            SCOPED_TRACE(std::string(st.name) + ", signal " + std::to_string(sig));
            TempDir d;
            PtySession s(with_files(st.args, d));
            ASSERT_TRUE(s.wait_for("]")) << s.dump();
            ASSERT_TRUE(st.enter(s)) << s.dump();
            ASSERT_TRUE(harness::handled(s));
            s.signal(sig);
            const int status = s.wait_exit(10000);
            EXPECT_NE(status, -1);
            EXPECT_NE(status, 0);
            EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
            EXPECT_FALSE(s.alt_screen()) << "left on the alternate screen";
            EXPECT_TRUE(s.cursor().visible);
            EXPECT_TRUE(cursor_shape_reset(s.output()));
        }
    }
}

namespace {}  // namespace

TEST(FaultTerminal, EveryByteTypedAndPasted) {
    for (const bool pasted : {false, true}) {
        SCOPED_TRACE(pasted ? "pasted in one write" : "typed a line at a time");
        harness::CommandRecorder rec;
        SessionOptions o;
        o.env["EMXSHELL"] = rec.program();
        PtySession s(o);
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        std::string paste;
        for (int b = 0; b < 256; ++b) {
            if (b == '\r' || b == '\n' || b == 4) continue;  // Enter, and Ctrl-D on an empty line
            const std::string line =
                "echo " + std::string(1, static_cast<char>(b)) + " x\r: after " + std::to_string(b) + "\r";
            if (pasted) {
                paste += line;
                continue;
            }
            s.send(line);
            ASSERT_TRUE(s.wait_until([&] { return rec.has(": after " + std::to_string(b)); }, 10000))
                << "byte " << b << "\n"
                << s.dump();
            // Type the next line only once the shell reads keys again: typed ahead while a
            // command runs, Ctrl-S or Ctrl-C would meet the terminal's own mode, which is the
            // user's to choose (there Ctrl-S stops the output, as in any shell).
            ASSERT_TRUE(s.wait_until([&] { return (s.modes().c_lflag & ICANON) == 0; }, 10000)) << s.dump();
        }
        if (pasted) {
            s.send(paste);
            EXPECT_TRUE(s.wait_until([&] { return rec.has(": after 255"); }, 30000)) << s.dump();
        }
        // Still a working shell, in its own modes, that ends normally.
        s.send(": last\r");
        EXPECT_TRUE(s.wait_until([&] { return rec.has(": last"); })) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
    }
}

namespace {

// A drive with 20x20x20 folders, so a scan writes far more progress than the terminal holds.
std::string big_tree(const TempDir& tmp) {
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 20; ++b)
            for (int c = 0; c < 20; ++c)
                tmp.mkdir("d" + std::to_string(a) + "/e" + std::to_string(b) + "/f" + std::to_string(c));
    return harness::real_path(tmp.path());
}

SessionOptions on_drive(const std::string& drive) {
    SessionOptions o;
    o.cwd = drive;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive;
    o.env["XDG_CACHE_HOME"] = drive + "/cache";
    return o;
}

// Starts a rescan and stops the shell in the middle of it: the progress it writes fills the
// terminal, which the test does not read, and then the shell is stopped outright.
bool stop_inside_scan(PtySession& s) {
    s.send("qdx c:\r");
    if (!s.wait_for_output("Scanning drive C", 20000)) return false;
    s.signal(SIGSTOP);
    return s.output().find("Done.") == std::string::npos;
}

}  // namespace

TEST(FaultTerminal, HangUpDuringAScan) {
    const harness::BigTree tree;
    const std::string& drive = tree.path();
    const long long cpu_before = children_cpu_ms();
    PtySession s(on_drive(drive));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    const bool inside = stop_inside_scan(s);
    s.close_master();
    s.signal(SIGCONT);
    EXPECT_TRUE(inside) << "the scan was over before the hang-up";
    EXPECT_NE(s.wait_exit(20000), -1) << "still running after the hang-up";
    EXPECT_LT(children_cpu_ms() - cpu_before, 5000);
}

TEST(FaultTerminal, FoldersRemovedWhileTheScanIsInsideThem) {
    TempDir tmp;
    tmp.mkdir("kept/one");
    const std::string drive = big_tree(tmp);
    PtySession s(on_drive(drive));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    const bool inside = stop_inside_scan(s);
    for (int a = 0; a < 20; ++a) std::filesystem::remove_all(drive + "/d" + std::to_string(a));
    s.signal(SIGCONT);
    ASSERT_TRUE(inside) << "the scan was over before the folders went";
    ASSERT_TRUE(s.wait_for("Done.", 20000)) << s.dump();
    // The database holds what the scan saw; what is left on disk is in it.
    std::string db;
    ASSERT_TRUE(s.wait_until([&] {
        db = harness::read_file(drive + "/QDX_DAT");
        return !db.empty();
    }));
    EXPECT_NE(db.find("/kept/one\n"), std::string::npos);
    s.send("qdx one\r");
    EXPECT_TRUE(s.wait_for("[" + drive + "/kept/one]")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
}
