// The built-in commands through the dispatcher, and the pure parts of "set".
#include "interp/builtins/builtins.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <algorithm>

#include "interp/help.h"
#include "terminal/title.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"

namespace {

// Checks the built-in commands by what a typed line leaves behind: the text written, the
// environment, the fields of shell_ and the history. State lasts from one run() to the next, so
// later lines in a test build on earlier ones. Environment variables belong to the whole process,
// so SetUp puts three of them into a known state before each test of this fixture. The plain TEST
// cases need no shell and hand tables of input straight to expand_set_references,
// compose_library_path and compose_title.
class Builtins : public LanguageTest {
protected:
    void SetUp() override {
        LanguageTest::SetUp();
        ::setenv("KES_DEFINED", "val", 1);
        ::unsetenv("KES_UNDEFINED");
        ::unsetenv("KES_X");
    }
};

TEST(SetReferences, Expansion) {
    ::setenv("KES_DEFINED", "val", 1);
    ::unsetenv("KES_UNDEFINED");
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"X=a%kes_defined%b", "X=avalb"},
        {"X=%KES_DEFINED%%KES_DEFINED%", "X=valval"},
        {"X=%kes_undefined%", "X="},  // an unset variable adds nothing
        {"X=%kes_undefined%;/opt/lib", "X=;/opt/lib"},
        {"X=100%", "X=100%"},  // a single % at the end stays
        {"X=a%b", "X=a%b"},    // unclosed: as typed, case kept
        {"X=a%%b", "X=a%%b"},  // no variable has the empty name
        {"X=%kes_defined%%rest", "X=val%rest"},
        {"lower=%kes_defined%", "lower=val"},  // the name before "=" is the caller's
    };
    // Percent signs are paired from the left: in "X=%kes_defined%%rest" the first two enclose a
    // name, found in spite of its small letters, and the third has no partner, so "%rest" stays as
    // typed.
    for (const Case& c : cases) {
        EXPECT_EQ(expand_set_references(c.text).value_or("<refused>"), c.expected) << c.text;
    }
    const std::string big(600, 'v');
    ::setenv("KES_BIG", big.c_str(), 1);
    // Two copies of 600 characters and the leading "X=" make 1202, above the limit of 1023 that
    // the shell's message names; one copy makes 602 and passes.
    EXPECT_FALSE(expand_set_references("X=%kes_big%%kes_big%").has_value());
    EXPECT_TRUE(expand_set_references("X=%kes_big%").has_value());
}

// The result runs in the order begin list, inherited path, end list. The begin and end lists
// separate with semicolons, but the loader wants colons throughout.
TEST(LibraryPath, Composition) {
    EXPECT_EQ(compose_library_path("/a;/b", "/inh", "/z"), "/a:/b:/inh:/z");
    EXPECT_EQ(compose_library_path("/a;", "", ""), "/a");
    EXPECT_EQ(compose_library_path("", "/inh", "/z;"), "/inh:/z");
    EXPECT_EQ(compose_library_path("", "", ""), "");
    // Empty elements anywhere would put the current directory on the loader's path.
    EXPECT_EQ(compose_library_path("/a;;/b", "/x::/y:", ":/z"), "/a:/b:/x:/y:/z");
    EXPECT_EQ(compose_library_path(";;", "::", ";"), "");
    // So would a relative one, wherever a program runs; only absolute entries are handed on.
    EXPECT_EQ(compose_library_path("%BEGINLIBPATH%;/opt/lib", "lib:/x:./y", "e;/z"), "/opt/lib:/x:/z");
}

TEST_F(Builtins, SetForms) {
    const Output o = run({"set kes_defined", "set kes_undefined", "set kes_x=1 %kes_defined% %kes_nope%",
                          "set kes_x", "set kes_x=", "set kes_x", "set Kes_x=a=b", "set KES_X"});
    // A query prints the name in capitals, and an assignment just an empty line. The space after
    // "val" is the one typed before %kes_nope%: the unset reference vanishes, its surroundings
    // stay. "a=b" survives because the first equals sign alone ends the name.
    EXPECT_EQ(o.out,
              "KES_DEFINED = val\n\n"
              "KES_UNDEFINED = (null)\n\n"
              "\n"
              "KES_X = 1 val \n\n"
              "\n"
              "KES_X = (null)\n\n"
              "\n"
              "KES_X = a=b\n\n");
    EXPECT_EQ(history().size(), 8u);
}

TEST_F(Builtins, SetLimits) {
    // An expansion too long for a line is refused whole; the variable keeps its old value.
    ::setenv("KES_BIG", std::string(600, 'v').c_str(), 1);
    Output o = run({"set kes_x=%kes_big%%kes_big%"});
    EXPECT_NE(o.out.find("assignment longer than 1023 characters: not set\n"), std::string::npos) << o.out;
    // SetUp removed KES_X, so a null here means that not even a shortened value was stored.
    EXPECT_EQ(std::getenv("KES_X"), nullptr);
    // A reference name has no length limit of its own: a long one is looked up whole.
    const std::string name = "KES_" + std::string(60, 'N');
    ::setenv(name.c_str(), "long", 1);
    o = run({"set kes_x=[%" + name + "%]"});
    EXPECT_STREQ(std::getenv("KES_X"), "[long]");
    ::unsetenv("KES_BIG");
    ::unsetenv(name.c_str());
}

TEST_F(Builtins, SetListingShowsTheEnvironmentAndNotARemovedVariable) {
    Output o = run({"set"});
    EXPECT_NE(o.out.find("\nKES_DEFINED=val\n"), std::string::npos);
    o = run({"set KES_DEFINED=", "set"});
    EXPECT_EQ(o.out.find("KES_DEFINED="), std::string::npos);
}

TEST_F(Builtins, SetWithAPipeGoesToTheCommandProcessor) {
    const Output o = run({"set KES_PIPED=1 | cat"});
    // The command processor is a process of its own, and what it sets in its environment cannot
    // come back to this one.
    EXPECT_EQ(std::getenv("KES_PIPED"), nullptr);
}

TEST_F(Builtins, LibraryPathsReachTheProgramsStarted) {
    ::setenv("LD_LIBRARY_PATH", "/inherited", 1);
    // The same program runs twice, with both settings in place and after both are cleared, so the
    // second run proves that clearing takes effect. %KES_DEFINED%/e becomes val/e as it is set.
    const Output o = run({"set beginlibpath=/b1;/b2", "set ENDLIBPATH=%KES_DEFINED%/e",
                          "/bin/sh -c 'echo LD=$LD_LIBRARY_PATH'",
                          "set BEGINLIBPATH=", "set ENDLIBPATH=", "/bin/sh -c 'echo LD=$LD_LIBRARY_PATH'"});
    // "val/e" is relative: said once when set, and no program gets it.
    EXPECT_NE(o.out.find("LD=/b1:/b2:/inherited\n"), std::string::npos) << o.out;
    EXPECT_NE(
        o.err.find("ENDLIBPATH holds entries that are not absolute, which programs do not get: 'val/e'\n"),
        std::string::npos)
        << o.err;
    EXPECT_NE(o.out.find("LD=/inherited\n"), std::string::npos) << o.out;
    EXPECT_STREQ(std::getenv("LD_LIBRARY_PATH"), "/inherited");  // the shell's own is untouched
    ::unsetenv("LD_LIBRARY_PATH");
}

TEST_F(Builtins, UsageMessagesAndTheirRecording) {
    struct Case {
        const char* typed;
        const char* out;
        bool recorded;
    } cases[] = {
        {"kill", "kill <pid>?\n", false},       {"which", "which <executable>?\n\n", true},
        {"source", "source what?\n", true},     {"title", "title <name>?\n", true},
        {"verify", "VERIFY is off.\n\n", true}, {"verify sideways", "\n", true},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty history, so its size afterwards tells whether this one
        // line was recorded; kill without a number is the one that is not.
        reset();
        EXPECT_EQ(run({c.typed}).out, c.out) << c.typed;
        EXPECT_EQ(history().size(), c.recorded ? 1u : 0u) << c.typed;
    }
}

TEST_F(Builtins, VerifySwitch) {
    // A switch answers with an empty line, a query with the state and an empty line. The first
    // newline therefore belongs to "verify ON", the third after "is on." to "verify off".
    EXPECT_EQ(run({"verify ON", "verify", "verify off", "verify"}).out,
              "\nVERIFY is on.\n\n\nVERIFY is off.\n\n");
}

TEST_F(Builtins, WhichReportsAnAliasFirstThenThePath) {
    harness::TempDir dir;
    const std::string tool = dir.file("bin/kestool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    // A copy, because setenv may overwrite or free the text that getenv points to.
    const std::string saved = std::getenv("PATH");
    ::setenv("PATH", (dir.path() + "/bin:" + saved).c_str(), 1);
    // The alias is defined between queries for the same name: before it the path is printed, after
    // it the alias alone. KesTool matches kestool because the letter case of an alias does not
    // count.
    const Output o = run({"which kestool", "which \"kestool\"", "alias KesTool = ls -l", "which kestool",
                          "which nosuchthing-kes"});
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(o.out, tool + "\n" + tool + "\n" + "kestool is aliased to 'ls -l'\n" +
                         "nosuchthing-kes: cannot locate executable in path\n");
}

TEST_F(Builtins, ClearEmptiesTheHistoryOrTheAliases) {
    run({"alias a b", "echo x"});
    run({"clear ALIASES please"});
    EXPECT_TRUE(shell_.aliases.empty());
    EXPECT_EQ(shell_.history.size(), 2);
    run({"alias a b", "clear"});
    // The plain form leaves not even its own line behind, while the alias set just before it
    // survives.
    EXPECT_EQ(shell_.history.size(), 0);
    EXPECT_EQ(shell_.aliases.size(), 1u);
}

TEST_F(Builtins, RdRemovesTheDirectoryAndRecordsWithoutTheBackslash) {
    harness::TempDir dir;
    dir.mkdir("gone1");
    dir.mkdir("gone2");
    // The doubled backslash is one character in the string; it must be dropped before the path
    // names a directory that exists.
    run({"rd " + dir.path() + "/gone1\\", "RMDIR " + dir.path() + "/gone2"});
    struct stat st {};
    EXPECT_NE(::stat((dir.path() + "/gone1").c_str(), &st), 0);
    EXPECT_NE(::stat((dir.path() + "/gone2").c_str(), &st), 0);
    EXPECT_EQ(history().front(), "rd " + dir.path() + "/gone1");
}

TEST_F(Builtins, TitleKeepsItsTextWithinTheLimit) {
    run({"title \"My work\""});
    EXPECT_EQ(shell_.title.text, "My work");
    EXPECT_TRUE(shell_.title.set_by_user);
    run({"title " + std::string(100, 't')});
    EXPECT_EQ(shell_.title.text.size(), kTitleMax);
}

TEST(TitleComposition, BracketsAndLimit) {
    struct Case {
        const char* name;
        const char* saved;
        bool bracketed;
        const char* shown;
    } cases[] = {
        {"e.exe", "My Window", false, "e.exe"},
        {"e.exe", "My Window", true, "e.exe [My Window]"},
        {"e.exe", "Kestrune 1.9.1 [My Window]", true, "e.exe [My Window]"},
        {"e.exe", "a [open", true, "e.exe [open]"},
        {"e.exe", "", true, "e.exe"},  // the terminal would not say: nothing appended
    };
    // With brackets wanted, the text inside the saved title's own brackets is taken if there is
    // some, so titles do not nest inside each other. A bracket left open counts up to the end: "a
    // [open" gives "[open]".
    for (const Case& c : cases) {
        EXPECT_EQ(compose_title(c.name, c.saved, c.bracketed), c.shown) << c.saved;
    }
    EXPECT_EQ(compose_title(std::string(80, 'n'), "", false).size(), kTaskTitleMax);
    // The limit counts characters, and never keeps half of one: "é" is two bytes.
    const std::string accents = std::string(59, 'a') + "\xc3\xa9";
    EXPECT_EQ(compose_title(accents, "", false), accents);
    // One more "a" makes 61 characters, and the whole accent goes, both bytes, which leaves sixty
    // times "a".
    EXPECT_EQ(compose_title("a" + accents, "", false), std::string(60, 'a'));
    std::string many, sixty;
    for (int i = 0; i < 70; ++i) many += "\xc3\xa9";
    for (std::size_t i = 0; i < kTaskTitleMax; ++i) sixty += "\xc3\xa9";
    EXPECT_EQ(compose_title(many, "", false), sixty);
}

class Help : public LanguageTest {};

TEST_F(Help, TopicsAndTheirMatching) {
    struct Case {
        std::string typed;
        const char* first_line;  // "" when nothing is written
    } cases[] = {
        {"? ALIAS", "\talias : list current aliases\n"},
        {"? alias extra words", "\talias : list current aliases\n"},
        {"? filename", "\tfile name completion (<Tab>) : completes file name\n"},
        {"? filenamecompletionhelp", "\tfile name completion (<Tab>) : completes file name\n"},
        {"? sources", "\tread in a file containing environment settings and aliases\n"},
        {"? popupwindow", "\t < Alt-h> pops up a window containing commands in history\n"},
        {"? qdx", "\tqdx <directory> : quick directory changer\n"},
        {"? Keys",
         "\t<Ctrl-r> : search the history, other shells' saved lines too; type to narrow, <Enter> takes the "
         "line\n"},
        {"? keystrokes", ""},
        {"? h", ""},
        {"? aliases", ""},
        {"? " + std::string(19, 'x') + "alias", ""},
    };
    // Some topics match by prefix, so "filenamecompletionhelp" and "sources" are answered. Others
    // want the exact word, so "aliases" and "keystrokes" find nothing.
    for (const Case& c : cases) {
        reset();
        const std::string out = run({c.typed}).out;
        EXPECT_EQ(out.substr(0, out.find('\n') == std::string::npos ? 0 : out.find('\n') + 1), c.first_line)
            << c.typed;
        EXPECT_EQ(history(), std::vector<std::string>{c.typed});
    }
    reset();
    EXPECT_EQ(run({"? alias"}).out.size(),
              std::string("\talias : list current aliases\n\talias <keyword> : display specific alias\n"
                          "\talias <keyword>[ = ]<alias command> : set alias\n"
                          "\tsource <filename> : read in aliases and environment settings from file\n"
                          "\talias -w <filename> : write current aliases to file\n")
                  .size());
}

TEST_F(Help, TheTopicList) {
    const std::string out = run({"?"}).out;
    // The heading is one of the fifteen lines, which leaves fourteen topics.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 15);
    EXPECT_EQ(out.substr(0, out.find('\n')), "? <item>, where item is any of the following:");
    EXPECT_NE(out.find("\tqdx <directory>\n"), std::string::npos);
}

TEST_F(Help, OnAndOffSetThePrompt) {
    run({"help on"});
    EXPECT_STREQ(std::getenv("PROMPT"), "$i[$p]");
    run({"HELP OFF"});
    // Off leaves the variable set but empty; a removed one would give a null pointer and fail the
    // comparison.
    EXPECT_STREQ(std::getenv("PROMPT"), "");
    EXPECT_EQ(history().size(), 2u);
}

}  // namespace
