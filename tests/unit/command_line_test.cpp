// The shell's command line through the real program: --help and --version instead of a
// session, long options the shell does not know, and options that lack their argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;

namespace {

// Starts the built program as a separate process for each case and compares its exit status,
// standard output and error output. A case gives the arguments and the value of KESTRUNE, a second
// source of options; with() packs both into RunOptions, and run_shell feeds in the input text and
// returns what came back. LEAKED, RAN and AFTER are markers: they show in the output whether the
// input line, the -x command or the -c command was run.
const std::string kProgram = KESTRUNE_BIN;

RunOptions with(std::vector<std::string> args, const std::string& kestrune_variable = "") {
    RunOptions o;
    o.args = std::move(args);
    o.env["KESTRUNE_HISTFILE"] = "";
    // An empty argument leaves KESTRUNE out of the options altogether, which is not the same as
    // setting it to nothing.
    if (!kestrune_variable.empty()) o.env["KESTRUNE"] = kestrune_variable;
    return o;
}

// Standard input holds a line that must never run: these command lines ask for no session.
constexpr const char kLeak[] = "echo LEAKED\n";

TEST(CommandLine, HelpAndVersionStandInForTheSessionBeforeAnyOptionActs) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string kestrune_variable;
        std::string out_begins;
    };
    const std::string version = "kestrune (Kestrune) 1.9.1\n";
    const std::vector<Case> cases = {
        {"--help", {"--help"}, "", "Usage: kestrune [OPTION]...\n"},
        {"--version", {"--version"}, "", version},
        {"a beginning of the name", {"--vers"}, "", version},
        {"after options that would act", {"-x", "echo RAN", "-s", "/nonexistent", "--version"}, "", version},
        {"from KESTRUNE", {}, "-q --version", version},
        {"the first of two", {"--help", "--version"}, "", "Usage: kestrune"},
    };
    for (const Case& c : cases) {
        const auto r = run_shell(kLeak, with(c.args, c.kestrune_variable));
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        // rfind with position 0 can match only at the very start, so this is a test for a prefix.
        EXPECT_EQ(r.out.rfind(c.out_begins, 0), 0u) << c.what << ": " << r.out;
        EXPECT_EQ(r.out.find("LEAKED"), std::string::npos) << c.what;
        // One case puts -x "echo RAN" ahead of --version: the missing marker shows that an earlier
        // option does not act before a later --version is seen.
        EXPECT_EQ(r.out.find("RAN"), std::string::npos) << c.what;
        // The version text must be the entire output, while the help is checked here by its
        // beginning.
        if (c.out_begins == version) {
            EXPECT_EQ(r.out, version) << c.what;
        }
    }
    // The help names every option, the long ones included.
    const auto help = run_shell("", with({"--help"}));
    // Each is searched with two spaces before it, so that its letters are not found inside another
    // word.
    for (const char* option : {"-b ", "-c COMMAND", "-l, --login", "-o ", "-q ", "-s FILE", "-t ", "-w ",
                               "-x COMMAND", "-y ", "--init SHELL", "--help", "--version"})
        EXPECT_NE(help.out.find(std::string("  ") + option), std::string::npos) << option << "\n" << help.out;
}

TEST(CommandLine, AnUnknownLongOptionIsReportedOnceAndPassedOver) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string kestrune_variable;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a word", {"--frobnicate", "-c", "echo AFTER"}, "", ": unrecognized option '--frobnicate'\n"},
        {"with a value",
         {"--colour=never", "-c", "echo AFTER"},
         "",
         ": unrecognized option '--colour=never'\n"},
        {"a value for one that takes none",
         {"--version=2", "-c", "echo AFTER"},
         "",
         ": option '--version' doesn't allow an argument\n"},
        {"in KESTRUNE", {"-c", "echo AFTER"}, "--frobnicate", ": unrecognized option '--frobnicate'\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_shell(kLeak, with(c.args, c.kestrune_variable));
        // Equality, not a search, is what proves that the message comes once. It begins with the
        // path the program was started by.
        EXPECT_EQ(r.err, kProgram + c.err) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_NE(r.out.find("AFTER"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(r.out.find("LEAKED"), std::string::npos) << c.what;
        EXPECT_EQ(r.out.find("cannot find file"), std::string::npos) << c.what << ": " << r.out;
    }
}

TEST(CommandLine, AnOptionWithoutItsArgumentEndsWithStatusTwoAndRunsNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string kestrune_variable;
        std::string err_begins;
    };
    // Each case adds the option letter and the closing quote. In "-qyc" the letters q and y take
    // no argument, so c is the one named.
    const std::string short_missing = ": option requires an argument -- '";
    const std::vector<Case> cases = {
        {{"-c"}, "", short_missing + "c'\n"},
        {{"-s"}, "", short_missing + "s'\n"},
        {{"-x"}, "", short_missing + "x'\n"},
        {{"-qyc"}, "", short_missing + "c'\n"},
        {{"-x", "echo RAN", "-c"}, "", short_missing + "c'\n"},
        {{}, "-q -c", short_missing + "c'\n"},
        {{"--init"}, "", ": option '--init' requires an argument\n"},
    };
    for (const Case& c : cases) {
        const std::string what = testing::PrintToString(c.args) + " KESTRUNE=" + c.kestrune_variable;
        const auto r = run_shell(kLeak, with(c.args, c.kestrune_variable));
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.out, "") << what;  // no prompt, no credits, nothing run
        EXPECT_EQ(r.err, kProgram + c.err_begins + "Try 'kestrune --help' for more information.\n") << what;
    }
}

TEST(CommandLine, InitForAShellWithoutAFunctionIsAnErrorAndPrintsNothing) {
    // "Bash" shows that letter case counts, and the last name carries an escape sequence that
    // would set a terminal's title.
    for (const std::string name : {"tcsh", "", "Bash", "bash\x1b]0;x\x07"}) {
        const auto r = run_shell(kLeak, with({"--init", name}));
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find("(bash, zsh or fish)"), std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "the name reaches the terminal raw";
    }
}

// What the completions of qdx and qd offer: one drive a line, as a user types it, and its
// directory for the lists that show one.
TEST(CommandLine, QdxListsTheDrivesForTheShellsCompletions) {
    harness::TempDir home;
    const std::string data = home.mkdir("data");
    RunOptions o = with({"--drives"});
    o.program = QDX_BIN;
    // The drive letter is lowered, the spaces around an entry and the slash at the end of a
    // directory go, and "bogus", having no "=", is skipped; the root keeps its slash.
    o.env["KESTRUNE_DRIVES"] = "C=/; d=" + data + "/ ;bogus;h=" + home.path();
    const auto r = run_shell("", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "c:\t/\nd:\t" + data + "\nh:\t" + home.path() + "\n");
    // Without the variable there is one drive, c: at the root.
    o.env.erase("KESTRUNE_DRIVES");
    EXPECT_EQ(run_shell("", o).out, "c:\t/\n");
}

}  // namespace
