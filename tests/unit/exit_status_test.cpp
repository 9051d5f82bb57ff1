// The status a line leaves behind: what "$r" shows and what the shell exits with after -c.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"
#include "tests/unit/recording_launcher.h"

namespace {

using Lines = std::vector<std::string>;

struct WithLauncher {
    RecordingLauncher launcher;  // a line holding "fail" gets status 1
};

class Status : protected WithLauncher, public LanguageTest {
protected:
    Status() : LanguageTest(launcher) {}
};

TEST_F(Status, EachCommandOfTheShellSaysWhetherItDidWhatWasAsked) {
    struct Case {
        Lines typed;
        int status;
    } cases[] = {
        // Programs: their own status, also when an expansion or a recall ran them.
        {{"fail now"}, 1},
        {{"echo fine"}, 0},
        {{"alias f = fail inside", "f"}, 1},
        {{"ext txt = fail to open", "a.txt"}, 1},
        {{"fail once", "!!"}, 1},
        {{"rmdir fail"}, 1},
        // A command of the shell's that succeeds after a failure clears it.
        {{"fail now", "ext"}, 0},
        {{"fail now", "? alias"}, 0},
        {{"fail now", "set KES_STATUS_PROBE=1"}, 0},
        {{"fail now", "alias a = b", "alias a"}, 0},
        {{"fail now", "ext md = view", "ext md", "unext md"}, 0},
        {{"fail now", "verify on"}, 0},
        {{"fail now", "which sh"}, 0},
        // Failures and usage messages.
        {{"cd /no/such/dir"}, 1},
        {{"q:"}, 1},  // no such drive
        {{"ext md"}, 1},
        {{"unext md"}, 1},
        {{"ext md = view", "unext doc"}, 1},
        {{"unext"}, 1},
        {{"alias nothing"}, 1},
        {{"alias -w /x"}, 1},  // no aliases to write
        {{"unalias nothing"}, 1},
        {{"which"}, 1},
        {{"which no-such-program-anywhere"}, 1},
        {{"kill"}, 1},
        {{"kill abc"}, 1},
        {{"kill -NOSUCH 1"}, 1},
        {{"title"}, 1},
        {{"source"}, 1},
        {{"verify maybe"}, 1},
        {{"qdx"}, 1},
        {{"echo a", "!9"}, 1},  // no such entry
        {{"echo a", "^zz^y"}, 1},
        // Job control without a terminal: no jobs to name; "wait" alone has nothing to wait for.
        {{"fg"}, 1},
        {{"bg %1"}, 1},
        {{"jobs"}, 1},
        {{"%1"}, 1},
        {{"%1 &"}, 1},
        {{"wait %1"}, 1},
        {{"kill %1"}, 1},
        {{"fail now", "wait"}, 0},
    };
    for (const Case& c : cases) {
        reset();
        launcher = RecordingLauncher();
        run(c.typed);
        EXPECT_EQ(shell_.last_status, c.status) << c.typed.back();
    }
}

harness::RunOptions with(std::vector<std::string> args) {
    harness::RunOptions o;
    o.args = {"-q"};
    for (std::string& a : args) o.args.push_back(std::move(a));
    return o;
}

TEST(DashC, TheShellEndsWithTheStatusOfTheLastCommandOfDashC) {
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"-c", "true"}, 0},
        {{"-c", "false"}, 1},
        {{"-c", "exit 3"}, 3},  // the shell's own exit with its status
        {{"-c", "sh -c 'kill -9 $$'"}, 128 + 9},
        {{"-c", "ext"}, 0},
        {{"-c", "cd /no/such/dir"}, 1},
        {{"-c", "which no-such-program-anywhere"}, 1},
        {{"-c", "qdx z:"}, 2},  // no drive z, as the qdx program says it
        {{"-x", "alias f = false", "-c", "f"}, 1},
        // Several: the last one's; an -x after it does not count.
        {{"-c", "false", "-c", "ext"}, 0},
        {{"-c", "true", "-c", "false"}, 1},
        {{"-c", "false", "-x", "true"}, 1},
        {{"-c", "true", "-x", "false"}, 0},
    };
    for (const Case& c : cases) {
        const auto r = harness::run_shell("", with(c.args));
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.out << r.err;
    }
}

// "$r" is the last program's result: a command of the shell's leaves it as it was.
TEST(Prompt, ShowsTheLastProgramsStatus) {
    harness::RunOptions o = with({});
    o.env["PROMPT"] = "[$r]";
    const auto r =
        harness::run_shell("false\ncd /no/such/dir\next\ncd .\nsh -c 'exit 4'\nalias\ntrue\ncd /no\n", o);
    const std::string expected[] = {"[0]false\n", "[1]cd /no/such/dir\n", "[1]ext\n",
                                    "[1]cd .\n",  "[1]sh -c 'exit 4'\n",  "[4]alias\n",
                                    "[4]true\n",  "[0]cd /no\n",          "[0]"};
    std::size_t at = 0;
    for (const std::string& part : expected) {
        at = r.out.find(part, at);
        ASSERT_NE(at, std::string::npos) << part << " in\n" << r.out;
    }
}

}  // namespace
