// What a user of bash, zsh or fish types every day, through the real program with piped input:
// lists after the session's own commands, export and unset, quotes around "~" and around an
// alias's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Session {
    Session() : top(harness::real_path(dir.path())) {
        options.cwd = top;
        options.env["PROMPT"] = "@";
        options.env["KESTRUNE_HISTFILE"] = "";
    }
    TempDir dir;
    std::string top;
    RunOptions options;
};

// Each line is typed in the folder `top` (a "cd" back to it comes first), and what it and a
// "pwd" after it wrote is compared whole: the lines of a list run in the shell or in sh as
// their operators allow, and the directory the shell ends in shows which "cd" ran where.
TEST(LinuxHabits, ListsAfterTheSessionsOwnCommands) {
    Session s;
    s.dir.mkdir("sub/deeper");
    s.dir.mkdir("dir with space");
    s.dir.mkdir("x;y");
    s.dir.mkdir("a && b");
    s.dir.mkdir("data");
    s.options.env["KESTRUNE_DRIVES"] = "c=/;d=" + s.top + "/data";
    const std::string top = s.top;
    struct Case {
        std::string line;
        std::string output;  // what the line wrote
        std::string dir;     // where the shell is after it, under top
        std::string err = "";
    } cases[] = {
        {"cd sub && pwd", top + "/sub\n\n", "/sub"},
        {"cd sub; pwd", top + "/sub\n\n", "/sub"},
        {"cd sub;pwd", top + "/sub\n\n", "/sub"},
        {"cd sub && cd deeper && pwd", top + "/sub/deeper\n\n", "/sub/deeper"},
        {"cd nowhere || echo no", "no\n\n", "", "Cannot change to this directory: nowhere\n"},
        {"cd sub || echo no", "", "/sub"},
        // What an operator does not allow is passed over, and the next operator decides.
        {"cd nowhere && echo yes; echo after", "after\n\n", "", "Cannot change to this directory: nowhere\n"},
        {"cd sub || echo no && pwd", top + "/sub\n\n", "/sub"},
        // Operators inside quotes are text; a whole rest that names a directory is entered.
        {"cd 'x;y' && pwd", top + "/x;y\n\n", "/x;y"},
        {"cd x;y", "", "/x;y"},
        {"cd a && b", "", "/a && b"},
        {"cd dir with space", "", "/dir with space"},
        // A line that begins with a program goes to sh whole: its "cd" changes only sh's child.
        {"echo a; cd sub", "a\n\n", ""},
        // The other commands of the session.
        {"d: && pwd", top + "/data\n\n", "/data"},
        {"cd..; pwd", s.dir.path().substr(0, s.dir.path().rfind('/')) + "\n\n", "/.."},
        {"set KES_L1=one && sh -c 'echo $KES_L1'", "\none\n\n", ""},
        {"export KES_L2=two; sh -c 'echo $KES_L2'", "two\n\n", ""},
        {"alias hi = echo hello; hi", "hello\n\n", ""},
        {"unalias nope || echo none", "no such alias: 'nope'\nnone\n\n", ""},
        {"title Work && echo titled", "titled\n\n", ""},
        // In an assignment of "set" a ";" separates the entries of a path, as it always did.
        {"set KES_L3=/a;/b && set KES_L3", "\nKES_L3 = /a;/b\n\n", ""},
    };
    std::string input;
    for (const Case& c : cases) input += "cd " + top + "\n" + c.line + "\npwd\n";
    const auto r = run_shell(input, s.options);
    for (const Case& c : cases) {
        std::string dir = c.dir == "/.." ? top.substr(0, top.rfind('/')) : top + c.dir;
        if (dir.empty()) dir = "/";
        EXPECT_TRUE(has(r.out, "@" + c.line + "\n" + c.output + "@pwd\n" + dir + "\n")) << c.line << "\n"
                                                                                        << r.out;
        if (!c.err.empty()) {
            EXPECT_TRUE(has(r.err, c.err)) << c.line << "\n" << r.err;
        }
    }
    EXPECT_FALSE(has(r.err, "Cannot change to this directory: sub")) << r.err;
}

// A recall in a list means the lines typed before it, as in sh: the list, recorded before its
// commands run, is not its own "!!" (then "cd sub && !!" would enter sub/sub, twice over).
TEST(LinuxHabits, ARecallInAListMeansTheLinesBeforeIt) {
    Session s;
    s.dir.mkdir("sub/sub");
    struct Case {
        const char* line;
        const char* output;  // the recalled line, echoed, and what it wrote
    } cases[] = {
        {"cd sub && !!", "echo before\nbefore\n\n"},
        {"cd sub; ^before^after", "echo after\nafter\n\n"},
        {"cd sub && !ech", "echo before\nbefore\n\n"},
    };
    std::string input;
    for (const Case& c : cases) input += "cd " + s.top + "\necho before\n" + c.line + "\npwd\n";
    const auto r = run_shell(input, s.options);
    for (const Case& c : cases) {
        EXPECT_TRUE(has(r.out, "@" + std::string(c.line) + "\n" + c.output + "@pwd\n" + s.top + "/sub\n"))
            << c.line << "\n"
            << r.out;
    }
}

// The history keeps a list once, as typed, not each of its commands.
TEST(LinuxHabits, AListIsRecordedOnceAsTyped) {
    Session s;
    s.dir.mkdir("sub");
    const auto r = run_shell("cd sub && cd .. && echo done\nh\n", s.options);
    EXPECT_TRUE(has(r.out, "@h\n\t[1]:\tcd sub && cd .. && echo done\n")) << r.out;
    EXPECT_FALSE(has(r.out, "[2]")) << r.out;
}

// export and unset change the session's own environment with the name's case kept; a line of
// assignments alone does too. Programs started later see the result.
TEST(LinuxHabits, ExportUnsetAndAssignmentsChangeTheSession) {
    Session s;
    s.options.env["KES_HOMELY"] = "/h";
    const std::string show = "sh -c 'echo \"[$Kes_Mixed|$KES_Q|$KES_N|$KES_M|$KES_P]\"'\n";
    const auto r = run_shell("export Kes_Mixed=v1 KES_Q=\"a b\"\n" + show +
                                 "export KES_P=$KES_HOMELY/bin:${KES_Q}'$KES_Q'\n"
                                 "KES_N=5\n"
                                 "KES_M=only-for-sh sh -c 'echo [$KES_M]'\n" +
                                 show + "unset Kes_Mixed KES_Q\n" + show +
                                 "export\n"
                                 "export 1bad=x KES_G=good\n"
                                 "unset 'not-a-name'\n"
                                 "export KES_S=$(pwd)\n"
                                 "set KES_S\n"
                                 "export KES_T=~/x:~/y\n"
                                 "set KES_T\n",
                             s.options);
    EXPECT_TRUE(has(r.out, "[v1|a b|||]\n")) << r.out;
    EXPECT_TRUE(has(r.out, "[only-for-sh]\n")) << r.out;
    EXPECT_TRUE(has(r.out, "[v1|a b|5||/h/bin:a b$KES_Q]\n")) << r.out;
    EXPECT_TRUE(has(r.out, "[||5||/h/bin:a b$KES_Q]\n")) << r.out;
    // Listed like "set": one NAME=VALUE a line, the name as it was given.
    EXPECT_TRUE(has(r.out, "\nKES_N=5\n")) << r.out;
    EXPECT_FALSE(has(r.out, "\nKes_Mixed=v1\n")) << r.out;
    EXPECT_TRUE(has(r.out, "KES_S = (null)\n")) << r.out;
    EXPECT_TRUE(has(r.out, "KES_T = " + r.home + "/x:" + r.home + "/y\n")) << r.out;
    EXPECT_TRUE(has(r.err, "export: '1bad=x': not a valid name\n")) << r.err;
    EXPECT_TRUE(has(r.err, "unset: 'not-a-name': not a valid name\n")) << r.err;
    EXPECT_TRUE(has(
        r.err, "export: KES_S: a value with $(...) or `...` runs a command, which is left to sh: not set\n"))
        << r.err;
    EXPECT_EQ(count(r.out, "KES_G="), 1u) << r.out;  // the valid name of the line is set all the same
}

// "~" inside single or double quotes is text; outside quotes it is a home directory, and a line
// that is only a directory after that expansion is entered.
TEST(LinuxHabits, TildeInQuotesIsTextAndATildeDirectoryIsEntered) {
    Session s;
    s.dir.mkdir("home/src");
    s.options.env["HOME"] = s.top + "/home";
    const auto r = run_shell(
        "echo 'approx ~ 5 units'\n"
        "echo \"~\" ~ ~/src\n"
        "~/src\n"
        "pwd\n"
        "~root\n"
        "pwd\n",
        s.options);
    EXPECT_TRUE(has(r.out, "@echo 'approx ~ 5 units'\napprox ~ 5 units\n")) << r.out;
    EXPECT_TRUE(has(r.out, "~ " + s.top + "/home/ " + s.top + "/home/src\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@~/src\n@pwd\n" + s.top + "/home/src\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@~root\n@pwd\n" + harness::real_path("/root") + "\n")) << r.out;
}

// An alias's text that is one quoted string is stored without those quotes; any other text as
// typed. "alias -w" writes each so that reading the file back defines the same aliases.
TEST(LinuxHabits, AQuotedAliasTextLosesItsQuotesAndTheFileReadsBack) {
    Session s;
    const std::string file = s.top + "/aliases";
    const std::string defs =
        "alias gs='echo git status'\n"
        "alias gd=\"echo a; echo b\"\n"
        "alias mixed = echo \"it's\" 'a \"b\"'; echo two\n"
        "alias both='say \"hi\"; it'\"'\"'s'\n"
        "alias raw = echo 'a' b\n"
        "alias pad = ' x '\n";
    const std::string listing =
        "gs = echo git status\n"
        "gd = echo a; echo b\n"
        "mixed = echo \"it's\" 'a \"b\"'\n"
        "both = say \"hi\"; it's\n"
        "raw = echo 'a' b\n"
        "pad =  x \n";
    const auto r = run_shell(defs + "alias\ngs\ngd\nalias -w " + file + "\n", s.options);
    EXPECT_TRUE(has(r.out, "@alias\n" + listing)) << r.out;
    EXPECT_TRUE(has(r.out, "@gs\ngit status\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@gd\na\nb\n")) << r.out;
    EXPECT_TRUE(has(r.out, "two\n")) << r.out;  // the list after "alias mixed" ran its rest
    const auto back = run_shell("source " + file + "\nalias\n", s.options);
    EXPECT_TRUE(has(back.out, "@alias\n" + listing)) << harness::read_file(file) << back.out;
}

// A definition in a settings file takes its whole line, as files written before texts were
// quoted hold them: reading such a file defines the alias and runs nothing of its text. Typed,
// the same line is a list.
TEST(LinuxHabits, ADefinitionInASettingsFileTakesItsWholeLine) {
    Session s;
    const std::string file = s.dir.file("old-aliases",
                                        "alias deploy = make; touch RAN1\n"
                                        "alias both = a && touch RAN2 || touch RAN3\n"
                                        "ext tst = cat; touch RAN4\n");
    const auto r = run_shell("source " + file + "\nalias\next\n", s.options);
    EXPECT_TRUE(has(r.out, "deploy = make; touch RAN1\n")) << r.out;
    EXPECT_TRUE(has(r.out, "both = a && touch RAN2 || touch RAN3\n")) << r.out;
    EXPECT_TRUE(has(r.out, "cat; touch RAN4")) << r.out;
    for (const char* ran : {"RAN1", "RAN2", "RAN3", "RAN4"})
        EXPECT_NE(::access((s.top + "/" + ran).c_str(), F_OK), 0) << ran << " was run\n" << r.out;
}

}  // namespace
