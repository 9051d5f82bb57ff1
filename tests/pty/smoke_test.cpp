// The shell starts in a terminal, runs a command and leaves; through a pipe it runs one too.
#include <gtest/gtest.h>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;

TEST(Smoke, TerminalSessionRunsACommandAndExits) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("echo hello\r");
    EXPECT_TRUE(s.wait_until([&] {
        // The output line, not just the echoed command line.
        for (int r = 0; r < 25; ++r)
            if (s.row(r) == "hello") return true;
        return false;
    })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(Smoke, PipedInputRunsACommand) {
    const auto r = harness::run_shell("echo hi\n");
    EXPECT_NE(r.out.find("hi"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}
