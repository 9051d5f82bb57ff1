// A login shell's profile in a terminal: it has the terminal while it runs (its questions are
// answered there, Ctrl-C ends it) and the shell gets the terminal back for its first prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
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

// Whether a process whose parent is `parent` runs the program `name`.
bool has_child(const std::string& parent, const std::string& name) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string stat = harness::read_file(entry.path().string() + "/stat");
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) return true;
    }
    return false;
}

TEST(LoginTerminal, CtrlCEndsAHangingProfileAndTheSessionGoesOn) {
    TempDir home;
    const std::string pid_file = home.path() + "/profile.pid";
    home.file(".profile", "export FOO=taken\necho $$ >" + pid_file + "\necho HANGING\nsleep 60\n");
    PtySession s(login_at(home));
    ASSERT_TRUE(s.wait_for("HANGING")) << s.dump();
    // The key is typed once the profile waits: sh holds back an interrupt that comes while it
    // starts a program until that program ends.
    const std::string profile =
        harness::read_file(pid_file).substr(0, harness::read_file(pid_file).find('\n'));
    ASSERT_TRUE(s.wait_until([&] { return has_child(profile, "sleep"); })) << s.dump();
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
