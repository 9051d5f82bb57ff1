// Extension associations: the table commands and the association step of the dispatcher.
#include "interp/ext.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"

namespace {

// Feeds typed lines to a shell through the fixture's run() and compares the output, first for the
// ext and unext commands that keep the table, then for typed file names that turn into their bound
// command. Bindings outlast one run() call, so loops over independent cases call reset() first.
class Ext : public LanguageTest {};

TEST_F(Ext, DefineShowListReplaceRemove) {
    const Output o = run({"ext", "ext TXT=E %1", "ext txt", "ext doc", "ext c cc -c", "ext txt ed", "ext",
                          "unext TXT", "unext", "unext doc", "ext", "unext c", "unext c"});
    // Successful definitions and removals print nothing. Replacing txt keeps its place ahead of c,
    // and the last "unext c" meets an empty table, which has its own message.
    EXPECT_EQ(o.out,
              "no extensions defined\n"
              "txt = E %1\n"  // the command keeps its case: Linux paths are case-sensitive
              "no such extension defined: 'doc'\n"
              "txt = ed\n"
              "c = cc -c\n"
              "unext <extension>\n"
              "no such extension defined: 'doc'\n"
              "c = cc -c\n"
              "no extensions defined\n");
}

TEST_F(Ext, SeparatorsOfADefinition) {
    // Blanks, a tab or one '=' end the extension; a second '=' belongs to the command, so "txt==x"
    // binds "=x".
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"ext txt=e %1", "txt = e %1"}, {"ext txt e", "txt = e"},  {"ext txt = e %1", "txt = e %1"},
        {"ext txt =e", "txt = e"},      {"ext txt\te", "txt = e"}, {"ext txt==x", "txt = =x"},
    };
    for (const Case& c : cases) {
        reset();
        EXPECT_EQ(run({c.typed, "ext txt"}).out, std::string(c.shown) + "\n") << c.typed;
    }
}

TEST_F(Ext, ADataFileRunsItsBoundCommand) {
    // Without %1 the whole typed line is appended; with it, the first word goes there and only the
    // rest follows.
    struct Case {
        const char* bind;
        const char* typed;
        const char* runs;
    } cases[] = {
        {"ext txt echo opened", "readme.txt", "echo opened readme.txt"},
        {"ext txt echo opened", "notes.TXT x", "echo opened notes.TXT x"},
        {"ext txt echo [%1]", "a.txt b.txt", "echo [a.txt] b.txt"},
        {"ext txt echo opened", "dir.d/x.txt", "echo opened dir.d/x.txt"},
    };
    for (const Case& c : cases) {
        reset();
        const Output o = run({c.bind, c.typed});
        EXPECT_EQ(o.out.substr(0, o.out.find('\n')), c.runs) << c.typed;
        // History holds the line as typed, not the command it became.
        EXPECT_EQ(history().back(), c.typed);
    }
}

TEST_F(Ext, NoExtensionOrADotFileIsNotAssociated) {
    run({"ext txt echo opened"});
    // No reset() here: the txt binding must still be in force for each name.
    for (const char* typed : {".txt", "txt", "a.txt.bak"}) {
        EXPECT_EQ(run({typed}).out.find("opened"), std::string::npos) << typed;
    }
}

TEST_F(Ext, AnAssociationNeverAssociatesAgain) {
    // The command's own first word has an association: it runs as a program, not associated.
    shell_.options.show_credits = false;
    // "a.txt" becomes "b.txt a.txt"; a second association would print "second".
    const Output o = run({"ext txt b.txt", "ext b.txt echo second", "a.txt"});
    EXPECT_EQ(o.out.find("second"), std::string::npos) << o.out;
}

TEST_F(Ext, ABareNameFoundAlongThePathRunsByItsExtension) {
    harness::TempDir dir;
    dir.file("bin/Prog.class", "not really a class file\n");
    const char* old_path = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (dir.path() + "/bin:" + saved).c_str(), 1);
    const Output o = run({"ext class echo run %1", "Prog arg"});
    ::setenv("PATH", saved.c_str(), 1);
    // The word as typed, not the path found.
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "echo run Prog arg");
}

}  // namespace
