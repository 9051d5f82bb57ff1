// The shell starts in a terminal, runs a command and leaves; through a pipe it runs one too.
#include <gtest/gtest.h>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;

namespace {

int rows_equal(const PtySession& s, const std::string& text) {
    int n = 0;
    for (int r = 0; r < 25; ++r) n += s.row(r) == text;
    return n;
}

int prompts(const PtySession& s) {
    int n = 0;
    for (int r = 0; r < 25; ++r) n += s.row(r).rfind("[/", 0) == 0 && s.row(r).find(']') != std::string::npos;
    return n;
}

}  // namespace

TEST(Smoke, TerminalSessionRunsACommandAndExits) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("echo hello\r");
    // The output line (not just the echoed command line), then the next prompt: typing before
    // it would be type-ahead, a different scenario.
    EXPECT_TRUE(s.wait_until([&] { return rows_equal(s, "hello") == 1 && prompts(s) == 2; })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(Smoke, PipedInputRunsACommand) {
    const auto r = harness::run_shell("echo hi\n");
    EXPECT_NE(r.out.find("hi"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}
