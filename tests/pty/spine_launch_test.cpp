// Programs run from a real terminal: they get the terminal in its normal mode, Ctrl-C ends the
// program and not the shell, and the shell's own raw mode never leaks out.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/harness/pty_session.h"

using harness::PtySession;

namespace {

// Waits for a row that reads `text`, then for the output to settle, so the next keys reach the
// line editor rather than the terminal's own line mode while the program still runs.
bool row_is(PtySession& s, const std::string& text) {
    const bool seen = s.wait_until([&] {
        for (int r = 0; r < 25; ++r)
            if (s.row(r) == text) return true;
        return false;
    });
    s.settle(200);
    return seen;
}

TEST(SpineLaunch, AProgramSeesTheTerminalAsTheUserLeftIt) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    // The program prints the modes it found; none of the raw-mode changes may be there.
    s.send("stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo|isig)$' | tr '\\n' ' '; echo\r");
    EXPECT_TRUE(row_is(s, "isig icanon echo")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(SpineLaunch, CtrlCEndsTheProgramNotTheShell) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("sleep 30\r");
    s.settle(300);
    s.send("\x03");
    s.settle(300);
    s.send("echo back\r");
    EXPECT_TRUE(row_is(s, "back")) << s.dump();
    s.send("echo alive\r");
    EXPECT_TRUE(row_is(s, "alive")) << s.dump();
    // Interrupt and quit sent to the shell itself while it waits for a line: it stays.
    s.signal(SIGINT);
    s.signal(SIGQUIT);
    s.settle(100);
    EXPECT_TRUE(s.running());
    s.send("echo still\r");
    EXPECT_TRUE(row_is(s, "still")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(SpineLaunch, DetachedProgramsDoNotTouchTheTerminal) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("detach sleep 0.2; echo lea''ked\r");  // the typed line never reads "leaked"
    EXPECT_TRUE(s.wait_for("The Process Identification Number is ")) << s.dump();
    s.send("echo prompt back\r");
    EXPECT_TRUE(row_is(s, "prompt back")) << s.dump();
    s.settle(500);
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
