// The command language through the real program: -c, -x and -s at start-up, the credits,
// settings files read at start-up, and "help off" on a real screen.
#include <gtest/gtest.h>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::run_shell;
using harness::RunOptions;

namespace {

RunOptions args(std::vector<std::string> a) {
    RunOptions o;
    o.args = std::move(a);
    return o;
}

TEST(LanguageStartup, CreditsUnlessQuiet) {
    const auto r = run_shell("", args({}));
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')).substr(0, 15), "Kestrune 1.9.1:");
    EXPECT_NE(r.out.find("\nUsage: kestrune [options ...]\nOptions:\n"
                         "\t-b Append invoked program object name to titlebar inside []\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\t-y: auto qdx when normal cd fails\n\nType: '?' at prompt for help\n"),
              std::string::npos);
    EXPECT_EQ(run_shell("", args({"-q"})).out.find("Usage:"), std::string::npos);
}

TEST(LanguageStartup, CommandsOfTheOptionsShareTheTablesAndTheHistory) {
    const auto r = run_shell("", args({"-q", "-x", "alias e = echo [%1]", "-c", "e one two", "-c",
                                       "echo copy a.txt \"b c\"", "-c", "echo $*", "-c", "h"}));
    EXPECT_EQ(r.out,
              "[one] two\n\n"
              "copy a.txt b c\n\n"
              "echo \"b c\"\n"
              "b c\n\n"
              "\t[1]:\talias e = echo [%1]\n"
              "\t[2]:\te one two\n"
              "\t[3]:\techo copy a.txt \"b c\"\n"
              "\t[4]:\techo \"b c\"\n");
    EXPECT_EQ(r.status, 0);
}

TEST(LanguageStartup, ASettingsFileAtStartUpStopsAndStaysOutOfTheHistory) {
    harness::TempDir dir;
    const std::string inner = dir.file("inner", "alias deep = echo deep\n");
    const std::string rc =
        dir.file("rc", "ext txt echo open\nsource " + inner + "\nfalse\nalias never = x\n");
    const auto r = run_shell("", args({"-q", "-s", rc, "-c", "alias", "-c", "ext", "-c", "h"}));
    EXPECT_EQ(r.out,
              "\nUnrecognizable line in file. Reading terminated.\n'false'\n"
              "deep = echo deep\n"
              "txt = echo open\n"
              "\t[1]:\talias\n"
              "\t[2]:\text\n");
}

TEST(LanguageStartup, AnEmptyHistoryLeavesRecallFormsToTheCommandProcessor) {
    const auto r = run_shell("", args({"-q", "-c", "!!", "-c", "!!"}));
    // The first goes down the order; the second recalls it and runs it as a plain command.
    EXPECT_EQ(r.err.find("no such previous"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 127);  // the command processor has no command "!!"
}

TEST(LanguageScreen, HelpOffClearsTheScreenAndEmptiesThePrompt) {
    harness::PtySession s;
    ASSERT_TRUE(s.wait_for("]"));
    ASSERT_TRUE(harness::next_line(s, "echo marker-line\r"));
    ASSERT_TRUE(s.wait_for("marker-line"));
    ASSERT_TRUE(harness::next_line(s, "help off\r"));
    EXPECT_EQ(s.screen().find("marker-line"), std::string::npos) << s.dump();
    // The empty prompt variable gives the default prompt, now on the top row.
    EXPECT_EQ(s.row(0), "[" + s.dir() + "]") << s.screen();
    EXPECT_EQ(s.row(1), "");
    s.send("help on\r");
    // The help line on the top row, and the directory prompt again.
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "[" + s.dir() + "]"; })) << s.screen();
    EXPECT_NE(s.row(0), "");
}

}  // namespace
