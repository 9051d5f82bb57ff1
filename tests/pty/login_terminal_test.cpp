// A login shell's profile in a terminal: it has the terminal while it runs (its questions are
// answered there, Ctrl-C ends it) and the shell gets the terminal back for its first prompt.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;

namespace {

SessionOptions login_at(const TempDir& home) {
    SessionOptions o;
    o.args = {"-q", "-l"};
    o.env["HOME"] = home.path();
    o.env["KESTRUNE_HISTFILE"] = "";
    return o;
}

bool row_reads(const PtySession& s, const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (s.row(r) == text) return true;
    return false;
}

TEST(LoginTerminal, TheProfileAsksOnTheTerminalAndItsAnswerIsInTheEnvironment) {
    TempDir home;
    home.file(".profile", "printf 'Your name? '\nread name\nexport GIVEN=\"$name\"\n");
    PtySession s(login_at(home));
    ASSERT_TRUE(s.wait_for("Your name?")) << s.dump();
    s.send("zed\r");
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("echo \"given=$GIVEN\"\r");
    EXPECT_TRUE(s.wait_until([&] { return row_reads(s, "given=zed"); })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(LoginTerminal, CtrlCEndsAHangingProfileAndTheSessionGoesOn) {
    TempDir home;
    home.file(".profile", "export FOO=taken\necho HANGING\nsleep 60\n");
    PtySession s(login_at(home));
    ASSERT_TRUE(s.wait_for("HANGING")) << s.dump();
    s.send(harness::keys::ctrl('c'));
    EXPECT_TRUE(s.wait_for("kestrune: the login profile was interrupted; the environment stays as it was"))
        << s.dump();
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("echo \"foo=$FOO\"\r");
    EXPECT_TRUE(s.wait_until([&] { return row_reads(s, "foo="); })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

}  // namespace
