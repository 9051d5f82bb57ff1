// The harness checked against small programs whose behaviour is known, so a failing shell
// test points at the shell and not at the harness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::RunOptions;
using harness::SessionOptions;

namespace {

// Runs small system programs through the two harness runners and compares what comes back with
// results known beforehand. The sh and prog helpers build the options. PtySession then drives a
// program on an emulated terminal whose screen, modes and exit status can be queried while it
// runs, whereas run_shell feeds a program through its standard input and returns once it has ended
// or timed out. Terminal tests wait for a known text before they look at cells or send keys, since
// the program runs alongside the test.
SessionOptions sh(const std::string& script, int rows = 25, int cols = 80) {
    SessionOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    o.rows = rows;
    o.cols = cols;
    return o;
}

RunOptions prog(const std::string& program, std::vector<std::string> args) {
    RunOptions o;
    o.program = program;
    o.args = std::move(args);
    return o;
}

long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

}  // namespace

TEST(PtyHarness, RendersColoursAttributesAndWideCharacters) {
    PtySession s(sh(R"(printf '\033[31mred\033[0m \033[1;44mblue\033[0m \033[7mrev\033[0m 日本x\n')"));
    ASSERT_TRUE(s.wait_for("日本x")) << s.dump();
    EXPECT_EQ(s.row(0), "red blue rev 日本x");
    EXPECT_EQ(s.cell(0, 0).text, "r");
    EXPECT_EQ(s.cell(0, 0).fg, 1);
    EXPECT_EQ(s.cell(0, 0).bg, -1);
    EXPECT_EQ(s.cell(0, 3).fg, -1);
    EXPECT_EQ(s.cell(0, 4).bg, 4);
    EXPECT_TRUE(s.cell(0, 4).bold);
    EXPECT_FALSE(s.cell(0, 0).bold);
    EXPECT_TRUE(s.cell(0, 9).reverse);
    EXPECT_EQ(s.cell(0, 13).text, "日");
    EXPECT_EQ(s.cell(0, 14).text, "");  // right half of the wide character
    EXPECT_EQ(s.cell(0, 17).text, "x");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyHarness, TracksTitleIconBellAltScreenAndCursor) {
    PtySession s(
        sh(R"(printf '\033]2;the title\007\033]1;the icon\007\a\a\033[?1049h\033[?25l\033[5;10Hz'; read x)"));
    ASSERT_TRUE(s.wait_for("z")) << s.dump();
    EXPECT_EQ(s.title(), "the title");
    EXPECT_EQ(s.icon_name(), "the icon");
    EXPECT_EQ(s.bells(), 2);
    EXPECT_TRUE(s.alt_screen());
    const auto c = s.cursor();
    EXPECT_EQ(c.row, 4);
    EXPECT_EQ(c.col, 10);
    EXPECT_FALSE(c.visible);
    s.send(R"(printf '\033[?1049l\033[?25h')");  // typed into read; then Enter ends the script
    s.send("\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyHarness, AnswersTerminalQueries) {
    // Cursor position report: the program reads the emulator's answer from its terminal.
    PtySession s(sh(
        R"(stty -echo -icanon min 1; printf 'ab\033[6n'; r=$(dd bs=1 count=6 2>/dev/null); stty sane; printf '\n%s\n' "$r" | tr '\033' E)"));
    EXPECT_TRUE(s.wait_for("E[1;3R")) << s.dump();
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyHarness, SizeAndResize) {
    PtySession s(sh("stty size; read x; stty size", 30, 100));
    ASSERT_TRUE(s.wait_for("30 100")) << s.dump();
    // The script is blocked in read here, so its second stty cannot run before the new size is
    // set.
    s.resize(12, 50);
    s.send("\r");
    EXPECT_TRUE(s.wait_for("12 50")) << s.dump();
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(PtyHarness, TypedKeysReachTheProgram) {
    SessionOptions o;
    o.program = "/bin/cat";
    o.args = {};
    PtySession s(o);
    s.send("hello\r");
    // The first row is the terminal's own echo of the typing, the second is what cat wrote after
    // Enter completed the line.
    EXPECT_TRUE(s.wait_until([&] { return s.row(0) == "hello" && s.row(1) == "hello"; })) << s.dump();
    s.send(harness::keys::ctrl('d'));
    EXPECT_EQ(s.wait_exit(), 0);
}

// Idle: every byte sent read, and the program back waiting with no deadline. A program that
// sleeps after each key is idle only once it has written its answer to that key.
TEST(PtyHarness, IdleOnlyOnceEveryKeyIsHandled) {
    SessionOptions o;
    o.program = "/bin/bash";
    o.args = {"--norc", "-c",
              R"(stty -icanon -echo; while IFS= read -rn1 c; do sleep 0.2; printf '<%s>' "$c"; done)"};
    PtySession s(o);
    ASSERT_TRUE(s.wait_idle()) << s.dump();
    EXPECT_EQ(s.foreground(), s.pid());  // no job control: the program's own group holds it
    s.send("ab");
    EXPECT_FALSE(s.idle());  // unread, or read and being answered
    ASSERT_TRUE(s.wait_idle()) << s.dump();
    EXPECT_EQ(s.unread_input(), 0);
    EXPECT_NE(s.output().find("<a><b>"), std::string::npos) << s.dump();
    // The shell waiting to see whether an Esc starts a sequence is not waiting for the next
    // key: idle comes once the Esc, a key of its own, has cleared the line.
    SessionOptions k;
    k.env["PROMPT"] = "> ";
    PtySession t(k);
    t.send("ab");
    ASSERT_TRUE(t.wait_for("> ab")) << t.dump();
    t.send(harness::keys::Esc);
    ASSERT_TRUE(t.wait_idle()) << t.dump();
    EXPECT_EQ(t.row(t.cursor().row), ">") << t.dump();
}

TEST(PtyHarness, CleanEnvironmentAndFreshDirectories) {
    // Set in the test's own process, so a harness that merely passed its environment on would show
    // them in the output of env.
    setenv("KESTRUNE", "-b", 1);
    setenv("NO_COLOR", "1", 1);
    SessionOptions o = sh("env | sort; pwd");
    o.env["EXTRA"] = "yes";
    o.unset = {"SHELL"};
    PtySession s(o);
    ASSERT_EQ(s.wait_exit(), 0);
    const std::string screen = s.screen();
    EXPECT_NE(screen.find("HOME=" + s.home()), std::string::npos) << screen;
    EXPECT_NE(screen.find("XDG_CACHE_HOME=" + s.home() + "/.cache"), std::string::npos);
    EXPECT_NE(screen.find("TERM=xterm-256color"), std::string::npos);
    EXPECT_NE(screen.find("LC_ALL=C.UTF-8"), std::string::npos);
    EXPECT_NE(screen.find("EXTRA=yes"), std::string::npos);
    EXPECT_EQ(screen.find("SHELL="), std::string::npos);
    EXPECT_EQ(screen.find("KESTRUNE"), std::string::npos);
    EXPECT_EQ(screen.find("NO_COLOR"), std::string::npos);
    EXPECT_NE(screen.find(s.dir()), std::string::npos);
    EXPECT_NE(s.home(), s.dir());
    EXPECT_EQ(s.dir().rfind("/tmp/", 0), 0u);
    unsetenv("KESTRUNE");
    unsetenv("NO_COLOR");
}

TEST(PtyHarness, SeesTerminalModesLeftBehind) {
    {
        PtySession s(sh("stty raw -echo"));
        ASSERT_EQ(s.wait_exit(), 0);
        // The modes are read after the program has ended, so the comparison shows what it failed
        // to put back.
        const std::string changed = harness::mode_changes(s.initial_modes(), s.modes());
        EXPECT_NE(changed.find("-icanon"), std::string::npos) << changed;
        EXPECT_NE(changed.find("-echo"), std::string::npos) << changed;
        EXPECT_NE(s.stty().find("-icanon"), std::string::npos);
    }
    {
        PtySession s(sh("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
        ASSERT_EQ(s.wait_exit(), 0);
        EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
        EXPECT_EQ(harness::describe_modes(s.initial_modes()), harness::describe_modes(s.modes()));
        EXPECT_NE(harness::describe_modes(s.modes()).find("icanon echo"), std::string::npos);
    }
}

TEST(PtyHarness, NeverHangs) {
    // Exit status of a killed program, and a wait on a program that has gone returns at once.
    {
        PtySession s(sh("kill -TERM $$"));
        // A program ended by a signal reports 128 plus the signal number, here 143.
        EXPECT_EQ(s.wait_exit(), 128 + 15);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(s.wait_for("never shown", 5000));
        EXPECT_LT(elapsed_ms(t0), 1000);
    }
    // A program that ignores SIGTERM is still ended promptly by the destructor.
    const auto t0 = std::chrono::steady_clock::now();
    {
        // The ignored signals stay ignored in the sleep that sh starts, so neither process ends on
        // TERM or HUP.
        PtySession s(sh("trap '' TERM HUP; echo ready; sleep 100"));
        ASSERT_TRUE(s.wait_for("ready"));
        EXPECT_TRUE(s.running());
        // A wait that runs out returns -1 and leaves the program running for the destructor to
        // deal with.
        EXPECT_EQ(s.wait_exit(100), -1);
    }
    EXPECT_LT(elapsed_ms(t0), 3000);
    // Hanging up ends a program reading its terminal.
    SessionOptions o;
    o.program = "/bin/cat";
    o.args = {};
    PtySession s(o);
    s.close_master();
    // Either the hangup signal or end of input may finish cat, so any status but -1 will do.
    EXPECT_NE(s.wait_exit(), -1);
}

TEST(PipeHarness, SeparatesStreamsAndReportsStatus) {
    const auto r = harness::run_shell("", prog("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}));
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.status, 3);
    const auto killed = harness::run_shell("", prog("/bin/sh", {"-c", "kill -KILL $$"}));
    EXPECT_EQ(killed.status, 128 + 9);
    const auto missing = harness::run_shell("", prog("/nonexistent/program", {}));
    // A program that cannot be started gives 127, as in sh.
    EXPECT_EQ(missing.status, 127);
}

TEST(PipeHarness, FeedsLargeInputWhileReadingOutput) {
    // More than a pipe holds in both directions: a runner that writes all input before
    // reading would deadlock here.
    std::string input;
    // The lines add up to 208,890 bytes, over three times the 65,536 a Linux pipe holds by
    // default.
    for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\n";
    const auto r = harness::run_shell(input, prog("/bin/cat", {}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, input);
    // Input is closed after it is written: a program reading to the end finishes.
    const auto wc = harness::run_shell("a\nb\n", prog("/usr/bin/wc", {"-l"}));
    EXPECT_EQ(wc.out, "2\n");
}

TEST(PipeHarness, TimeoutKillsAndEnvironmentIsClean) {
    RunOptions o = prog("/bin/sh", {"-c", "sleep 30"});
    o.timeout_ms = 300;
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = harness::run_shell("", o);
    // A timeout is told apart from a real exit by both the -1 and the flag.
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.timed_out);
    EXPECT_LT(elapsed_ms(t0), 2000);

    setenv("PROMPT", "$p$g", 1);
    RunOptions e = prog("/bin/sh", {"-c", "env; pwd; test -t 0 || echo notty"});
    e.env["EXTRA"] = "1";
    const auto env = harness::run_shell("", e);
    unsetenv("PROMPT");
    EXPECT_EQ(env.out.find("PROMPT"), std::string::npos) << env.out;
    EXPECT_NE(env.out.find("HOME=" + env.home + "\n"), std::string::npos);
    // The line end makes this match the whole value: PATH is a fixed one, not the caller's with
    // something added.
    EXPECT_NE(env.out.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos);
    EXPECT_NE(env.out.find("EXTRA=1\n"), std::string::npos);
    EXPECT_NE(env.out.find(env.cwd + "\n"), std::string::npos);
    EXPECT_NE(env.out.find("notty"), std::string::npos);
}

TEST(PipeHarness, TempDirCreatesAndRemovesEverything) {
    std::string path;
    {
        harness::TempDir t;
        path = t.path();
        const std::string f = t.file("a/b/c.txt", "content");
        EXPECT_EQ(harness::read_file(f), "content");
        t.mkdir("locked/inner");
        // Without root's rights nothing can be listed or removed below a mode 0 directory, so the
        // destructor has to open it up before inner can go.
        EXPECT_EQ(chmod((path + "/locked").c_str(), 0), 0);
        // A result keeps its fresh directories alive as long as it lives.
        auto r = harness::run_shell("", prog("/bin/true", {}));
        EXPECT_EQ(access(r.home.c_str(), F_OK), 0);
    }
    // The path was copied out of the block because t, and with it the directory, has ended by now.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}
