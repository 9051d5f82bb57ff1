// The dispatcher in-process against a session with a recording launcher: which form takes a
// line, what it writes, what the history keeps and what would have run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/kestrune.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"
#include "tests/unit/recording_launcher.h"

namespace {

using Lines = std::vector<std::string>;

struct WithLauncher {
    RecordingLauncher launcher;
};

class InProcess : protected WithLauncher, public LanguageTest {
protected:
    InProcess() : LanguageTest(launcher) {}
    void fresh() {
        reset();
        launcher = RecordingLauncher();
    }
};

TEST_F(InProcess, FormsOutputHistoryAndWhatRan) {
    struct Case {
        Lines typed;
        std::string out, err;
        Lines history, ran;
    } cases[] = {
        // Listing: only the command word counts; never recorded.
        {{"h"}, "", "no history\n", {}, {}},
        {{"echo a", "H 3"}, "\n\t[1]:\techo a\n", "", {"echo a"}, {"echo a"}},
        // Recall and $* need a history; without one the line goes on to the launch step.
        {{"!!"}, "\n", "", {"!!"}, {"!!"}},
        {{"echo a", "!!"}, "\necho a\n\n", "", {"echo a"}, {"echo a", "echo a"}},
        {{"echo $*"}, "\n", "", {"echo $*"}, {"echo $*"}},
        {{"copy a.txt b.txt", "edit $* more"},
         "\nedit b.txt\n\n",
         "",
         {"copy a.txt b.txt", "edit b.txt"},
         {"copy a.txt b.txt", "edit b.txt"}},
        // The listing comes before $*.
        {{"echo x", "h $*"}, "\n\t[1]:\techo x\n", "", {"echo x"}, {"echo x"}},
        // Recording rules of the built-ins: kill alone and clear are not recorded, which alone is.
        {{"kill"}, "kill <pid>?\n", "", {}, {}},
        {{"which"}, "which <executable>?\n\n", "", {"which"}, {}},
        {{"echo a", "clear"}, "\n", "", {}, {"echo a"}},
        {{"rd x\\"}, "\n", "", {"rd x"}, {"rmdir x"}},
        // "set" with a pipe or a redirection is a command for /bin/sh.
        {{"set | grep X"}, "\n", "", {"set | grep X"}, {"set | grep X"}},
        // Upper-case cd~ is no cd spelling.
        {{"CD~"}, "\n", "", {"CD~"}, {"CD~"}},
        // Aliases: the typed line is recorded, the expansion echoed and run, never expanded again.
        // The arguments keep the blank that follows the command word.
        {{"alias ll = echo long", "ll x"},
         "echo long  x\n\n",
         "",
         {"alias ll = echo long", "ll x"},
         {"echo long  x"}},
        {{"alias a = b x", "alias b = echo no", "a"},
         "b x\n\n",
         "",
         {"alias a = b x", "alias b = echo no", "a"},
         {"b x"}},
        {{"alias which = echo no", "which"},
         "which <executable>?\n\n",
         "",
         {"alias which = echo no", "which"},
         {}},
        {{"alias ls = echo no", "\\ls -d /"}, "\n", "", {"alias ls = echo no", "\\ls -d /"}, {"ls -d /"}},
        // A list after a command of the session's: the rest is one line, handed on whole; what
        // an operator does not allow is passed over to the next operator. Recorded once.
        {{"cd . && echo a; cd x"}, "\n", "", {"cd . && echo a; cd x"}, {"echo a; cd x"}},
        {{"cd /no/such/dir && echo a; echo b"},
         "\n",
         "Cannot change to this directory: /no/such/dir\n",
         {"cd /no/such/dir && echo a; echo b"},
         {"echo b"}},
        {{"cd /no/such/dir && echo a || echo b"},
         "\n",
         "Cannot change to this directory: /no/such/dir\n",
         {"cd /no/such/dir && echo a || echo b"},
         {"echo b"}},
        {{"alias x = y && x"}, "y\n\n", "", {"alias x = y && x"}, {"y"}},
        // A line of assignments alone is the session's; one with a command goes to sh.
        {{"KES_T1=1"}, "", "", {"KES_T1=1"}, {}},
        {{"KES_T1=1 env"}, "\n", "", {"KES_T1=1 env"}, {"KES_T1=1 env"}},
        // Associations: the whole line is the argument; an association never nests.
        {{"ext txt = view %1", "notes.txt"},
         "view notes.txt\n\n",
         "",
         {"ext txt = view %1", "notes.txt"},
         {"view notes.txt"}},
        {{"ext txt = other.txt", "notes.txt"},
         "other.txt notes.txt\n\n",
         "",
         {"ext txt = other.txt", "notes.txt"},
         {"other.txt notes.txt"}},
    };
    for (const Case& c : cases) {
        fresh();
        const Output o = run(c.typed);
        const std::string at = c.typed.back();
        EXPECT_EQ(o.out, c.out) << at;
        EXPECT_EQ(o.err, c.err) << at;
        EXPECT_EQ(history(), c.history) << at;
        EXPECT_EQ(launcher.ran, c.ran) << at;
        EXPECT_TRUE(launcher.detached.empty()) << at;
    }
}

TEST_F(InProcess, ATrailingAmpersandStartsDetachedAndKeepsTheLine) {
    const Output o = run({"make all &"});
    EXPECT_EQ(launcher.detached, Lines{"make all"});
    EXPECT_TRUE(launcher.ran.empty());
    EXPECT_EQ(o.out, "The Process Identification Number is 4242.\n\n");
    EXPECT_EQ(history(), Lines{"make all &"});
}

TEST_F(InProcess, TheLastStatusIsTheLastProgramsAndExitEndsFromAnyDepth) {
    run({"fail now"});
    EXPECT_EQ(shell_.last_status, 1);
    run({"alias f = echo fine", "f"});  // a program run by an expansion counts too
    EXPECT_EQ(shell_.last_status, 0);
    EXPECT_THROW(run({"alias bye = exit", "bye"}), ShellExit);
}

TEST_F(InProcess, ASettingsFileStopsAtAFailedLaunchOnly) {
    harness::TempDir dir;
    const std::string file = dir.file("rc",
                                      "alias f = fail in alias\n"
                                      "f\n"
                                      "kill\n"
                                      "echo on\n"
                                      "fail here\n"
                                      "echo never\n");
    const Output o = run({"source " + file});
    // A failing expansion and a built-in's complaint go on; a failing line of the file ends it.
    EXPECT_EQ(launcher.ran, (Lines{"fail in alias", "echo on", "fail here"}));
    EXPECT_NE(o.out.find("Reading terminated.\n'fail here'\n"), std::string::npos) << o.out;
    EXPECT_EQ(history(), Lines{"source " + file});
}

TEST_F(InProcess, OptionsActInOrderAndTheirCommandsSeeThoseBefore) {
    std::vector<std::string> args = {"kestrune", "-x", "alias e = echo hi", "-x", "e", "-q", "-x", "e",
                                     "-b",       "-c", "echo last",         "-w", "-y"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const Options got = check_arguments(shell_, static_cast<int>(args.size()), argv.data());
    const std::string out = ::testing::internal::GetCapturedStdout();
    apply_options(shell_, Options{});  // the editor's and completion's switches as they were
    // The first "e" echoes its expansion; after -q the second does not.
    EXPECT_EQ(out, "echo hi\n\n\n\n");
    EXPECT_EQ(launcher.ran, (Lines{"echo hi", "echo hi", "echo last"}));
    EXPECT_FALSE(got.show_credits);
    EXPECT_TRUE(got.title_bracketed);
    EXPECT_TRUE(got.popup_completion);
    EXPECT_FALSE(got.cycle_completion);
    EXPECT_TRUE(got.auto_finder);
    EXPECT_TRUE(got.end_after_options);
    EXPECT_TRUE(got.insert_mode);
}

}  // namespace
