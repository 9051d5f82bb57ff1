// Programs run from a real terminal: they get the terminal in its normal mode, Ctrl-C ends the
// program and not the shell, and the shell's own raw mode never leaks out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;

namespace {

// Runs `line` and, once the shell reads the next one (so the next keys reach the line editor
// rather than the terminal's own line mode while the program still runs), looks for a row
// that reads `text`.
::testing::AssertionResult runs_and_shows(PtySession& s, const std::string& line, const std::string& text) {
    if (auto next = harness::next_line(s, line + "\r"); !next) return next;
    if (harness::last_row_is(s, text) >= 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no row reads \"" << text << "\"\n" << s.dump();
}

TEST(SpineLaunch, AProgramSeesTheTerminalAsTheUserLeftIt) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    // The program prints the modes it found; none of the raw-mode changes may be there.
    EXPECT_TRUE(
        runs_and_shows(s, "stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo|isig)$' | tr '\\n' ' '; echo",
                       "isig icanon echo"));
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(SpineLaunch, CtrlCEndsTheProgramNotTheShell) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("sleep 30\r");
    ASSERT_TRUE(harness::program_at_rest(s));
    ASSERT_TRUE(harness::back_at_prompt(s, "\x03"));
    EXPECT_TRUE(runs_and_shows(s, "echo back", "back"));
    EXPECT_TRUE(runs_and_shows(s, "echo alive", "alive"));
    // Interrupt and quit sent to the shell itself while it waits for a line: it stays.
    s.signal(SIGINT);
    s.signal(SIGQUIT);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(runs_and_shows(s, "echo still", "still"));
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(SpineLaunch, DetachedProgramsDoNotTouchTheTerminal) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("detach sleep 0.2; echo lea''ked\r");  // the typed line never reads "leaked"
    EXPECT_TRUE(s.wait_for("The Process Identification Number is ")) << s.dump();
    EXPECT_TRUE(runs_and_shows(s, "echo prompt back", "prompt back"));
    // Once the detached program has ended, whatever it wrote has been written.
    const int reported = harness::row_with(s, "The Process Identification Number is ");
    long pid = 0;
    ASSERT_EQ(std::sscanf(s.row(reported).c_str(), "The Process Identification Number is %ld.", &pid), 1)
        << s.dump();
    EXPECT_TRUE(s.wait_until([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << "still running";
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.screen().find("leaked\n"), std::string::npos) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(SpineLaunch, EndOfInputAndHangUpEndTheShell) {
    {
        PtySession s;
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.send("\x04");  // Ctrl-D on an empty line
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
    {
        PtySession s;
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.close_master();
        EXPECT_NE(s.wait_exit(2000), -1) << "the shell must end, not spin, when the terminal goes";
    }
}

}  // namespace
