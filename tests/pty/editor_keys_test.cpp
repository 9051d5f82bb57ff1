// Every key of the line editor's two tables, sent through a pty and checked on the rendered
// screen. A row's expected line marks the cursor with ^.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

// Two columns wide, and shows() hard-codes that 2 as the offset of the first typed character.
// Changing the prompt's width means changing the offset there, and the wrap arithmetic of the
// long-line tests too.
constexpr const char kPrompt[] = "> ";

SessionOptions options(int rows = 25, int cols = 80) { return harness::with_prompt(kPrompt, rows, cols); }

// Waits until `row` shows the prompt and the line of `want`, its cursor at the ^.
::testing::AssertionResult shows(PtySession& s, int row, const std::string& want) {
    return harness::shows_line(s, row, want, kPrompt);
}

// The prompt row of a fresh session (the main loop writes a newline before the first prompt).
constexpr int kFirstRow = 1;

// One table case: keys is sent in a single burst to an empty line, and want is the line as shows()
// reads it.
struct KeyRow {
    const char* name;
    std::string keys;
    std::string want;
};

TEST(EditorKeys, EachKeyOfBothTables) {
    const std::string A = keys::ctrl('a'), B = keys::ctrl('b'), D = keys::ctrl('d'), E = keys::ctrl('e');
    const std::string F = keys::ctrl('f'), K = keys::ctrl('k');
    const std::vector<KeyRow> rows = {
        {"typing", "abcd", "abcd^"},
        {"Ctrl-A", "abcd" + A, "^abcd"},
        {"Home", std::string("abcd") + keys::Home, "^abcd"},
        {"Ctrl-E", "abcd" + A + E, "abcd^"},
        {"End", std::string("abcd") + keys::Home + keys::End, "abcd^"},
        {"Ctrl-B", "abcd" + B, "abc^d"},
        {"Left", std::string("abcd") + keys::Left + keys::Left, "ab^cd"},
        {"Left at the start", std::string("ab") + keys::Home + keys::Left, "^ab"},
        {"Ctrl-F", "abcd" + A + F, "a^bcd"},
        {"Right", std::string("abcd") + keys::Home + keys::Right, "a^bcd"},
        {"Right at the end", std::string("ab") + keys::Right, "ab^"},
        {"insert in the middle", std::string("abd") + keys::Left + "c", "abc^d"},
        {"Backspace at the end", std::string("abcd") + keys::Backspace, "abc^"},
        {"Backspace in the middle", std::string("abcd") + keys::Left + keys::Left + keys::Backspace, "a^cd"},
        {"Backspace at the start", std::string("ab") + keys::Home + keys::Backspace, "^ab"},
        {"Ctrl-H is Backspace", "abc\b", "ab^"},
        {"Delete", std::string("abcd") + keys::Home + keys::Delete, "^bcd"},
        {"Delete at the end", std::string("ab") + keys::Delete, "ab^"},
        {"Ctrl-D with text", "abcd" + A + D, "^bcd"},
        {"Ctrl-K", std::string("abcd") + keys::Left + keys::Left + K, "ab^"},
        {"Ctrl-End", std::string("abcd") + keys::Left + keys::Left + keys::CtrlEnd, "ab^"},
        {"Ctrl-Home", std::string("abcd") + keys::Left + keys::Left + keys::CtrlHome, "^cd"},
        {"Ctrl-Home at the start", std::string("abcd") + keys::Home + keys::CtrlHome, "^abcd"},
        {"Esc clears the line", std::string("abcd") + keys::Left + keys::Esc, "^"},
        {"Alt-F", std::string("ab cd ef") + keys::Home + keys::alt('f'), "ab ^cd ef"},
        {"Ctrl-Right", std::string("ab cd ef") + keys::Home + keys::CtrlRight + keys::CtrlRight, "ab cd ^ef"},
        {"word right inside the last word", std::string("ab cd") + keys::Left + keys::CtrlRight, "ab c^d"},
        {"word right from a blank",
         std::string("ab  cd") + keys::Home + keys::Right + keys::Right + keys::CtrlRight, "ab  ^cd"},
        {"Alt-B", std::string("ab cd") + keys::alt('b'), "ab ^cd"},
        {"Ctrl-Left", std::string("ab cd ef") + keys::CtrlLeft + keys::CtrlLeft, "ab ^cd ef"},
        {"word left inside the first word", std::string("abc") + keys::Left + keys::CtrlLeft, "^abc"},
        {"word left over blanks only", std::string("  ab") + keys::Home + keys::Right + keys::CtrlLeft,
         " ^ ab"},
        {"word chars are ASCII letters and digits", std::string("a.b-c9") + keys::CtrlLeft, "a.b-^c9"},
        {"Insert: overwrite", std::string("abcd") + keys::Home + keys::Insert + "XY", "XY^cd"},
        {"overwrite at the end appends", std::string("ab") + keys::Insert + "cd", "abcd^"},
        {"Insert twice: insert again", std::string("abcd") + keys::Home + keys::Insert + keys::Insert + "X",
         "X^abcd"},
        {"unbound PgUp leaves the flag clear", std::string("ab") + keys::PgUp + "c", "abc^"},
        {"unbound Ctrl-PgDn", std::string("ab") + keys::CtrlPgDn + "c", "abc^"},
        {"Shift-Tab (scan code below 32) is ignored", std::string("ab") + keys::ShiftTab + "c", "abc^"},
        {"Alt-Q (scan code below 32) is ignored", "ab" + keys::alt('q') + "c", "abc^"},
        {"unknown sequence dropped whole", "ab\x1b[99~c", "abc^"},
        {"ignored control keys",
         "a\x07\n\x0f\x11\x1a\x1c\x1f"
         "b",
         "ab^"},
        {"history keys with no history",
         std::string("ab") + keys::Up + keys::Down + keys::ctrl('p') + keys::ctrl('n') + keys::F1 +
             keys::alt('h'),
         "ab^"},
        {"high characters are text",
         "gr\xc3\xbc\xc3\x9f"
         "e",
         "grüße^"},
    };
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        PtySession s(options());
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        s.send(r.keys);
        ASSERT_TRUE(harness::handled(s));  // what the keys drew, and any bell they rang, is here
        EXPECT_TRUE(shows(s, kFirstRow, r.want)) << r.name;
        EXPECT_EQ(s.bells(), 0) << r.name;
    }
}

TEST(EditorKeys, TheLineReturnedIsTheLineShown) {
    // Editing keys change the buffer, not just the screen: the shell runs what it shows.
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    // Traced: Ctrl-Left stops before "cd", Backspace joins the words to "echo xabcd", Home and
    // Ctrl-Right stop before the x, Delete removes it, Q goes in its place and ! at the end. The
    // line run is "echo Qabcd!", and its output stands on the row below the prompt.
    s.send(std::string("echo xab cd") + keys::CtrlLeft + keys::Backspace + keys::Home + keys::CtrlRight +
           keys::Delete + "Q" + keys::End + "!\r");
    EXPECT_TRUE(s.wait_until([&] { return s.row(kFirstRow + 1) == "Qabcd!"; })) << s.dump();
}

TEST(EditorKeys, EscThenALetterTypedLaterIsNotAlt) {
    // Esc and a letter in one burst are Alt-letter; typed apart, they are two keys.
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send(std::string("abcd") + keys::Esc);
    ASSERT_TRUE(harness::handled(s));  // the Esc, nothing after it, counted as the key
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send("x");
    EXPECT_TRUE(shows(s, kFirstRow, "x^"));
}

TEST(EditorKeys, EnterOnAnEmptyLineAndCtrlC) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send("\r");
    ASSERT_TRUE(shows(s, kFirstRow + 1, "^"));
    s.send(std::string("abc") + keys::Home + keys::ctrl('c'));
    EXPECT_TRUE(s.wait_until([&] { return s.row(kFirstRow + 1) == "> abc^C"; })) << s.dump();
    EXPECT_TRUE(shows(s, kFirstRow + 2, "^"));  // an empty line: nothing ran
}

TEST(EditorKeys, CtrlLClearsTheScreen) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send("echo before\r");
    ASSERT_TRUE(s.wait_for("before"));
    s.send("abc" + keys::ctrl('l'));
    // The screen is cleared, an empty line is returned, the next prompt follows.
    EXPECT_TRUE(shows(s, 1, "^"));
    // Row 1 held the echo command until the clear, so the empty prompt found there is a new one.
    // Row 0 is blank again, as in a fresh session.
    EXPECT_EQ(s.row(0), "");
    EXPECT_EQ(s.screen().find("before"), std::string::npos) << s.dump();
}

TEST(EditorKeys, InsertChangesTheCursorShape) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    EXPECT_TRUE(s.wait_for_output("\x1b[4 q"));  // the prompt's thin underline
    s.send(keys::Insert);
    EXPECT_TRUE(s.wait_for_output("\x1b[2 q"));  // the other mode: a block
    s.send(std::string(keys::Insert) + "x");
    ASSERT_TRUE(shows(s, kFirstRow, "x^"));
    const std::string& out = s.output();
    EXPECT_GT(out.rfind("\x1b[4 q"), out.rfind("\x1b[2 q"));
}

TEST(EditorKeys, CursorShapesOnEachTerminalKindAndTheNextLineStartsInTheDefaultMode) {
    struct Term {
        const char* term;
        const char* thin;
        const char* block;
        const char* reset;
    } terms[] = {
        {"xterm-256color", "\x1b[4 q", "\x1b[2 q", "\x1b[0 q"},
        {"linux", "\x1b[?2c", "\x1b[?6c", "\x1b[?0c"},
    };
    for (const Term& t : terms) {
        SCOPED_TRACE(t.term);
        SessionOptions o = options();
        o.env["TERM"] = t.term;
        PtySession s(o);
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        EXPECT_TRUE(s.wait_for_output(t.thin));
        // The line is left in overwrite mode...
        s.send(std::string(keys::Insert) + "true\r");
        EXPECT_TRUE(s.wait_for_output(t.block));
        // ...and the next one starts in insert mode with the thin cursor again.
        s.send(std::string("cd") + keys::Home + "X");
        EXPECT_TRUE(s.wait_until([&] { return s.screen().find("> Xcd") != std::string::npos; })) << s.dump();
        const std::string& out = s.output();
        EXPECT_GT(out.rfind(t.thin), out.rfind(t.block));
        s.send(keys::alt('x'));
        EXPECT_EQ(s.wait_exit(), 0);
        EXPECT_GT(s.output().rfind(t.reset), s.output().rfind(t.thin));  // the terminal's own shape
    }
}

TEST(EditorKeys, AltHWithOneHistoryEntryDoesNothing) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send("true\r");
    // The line end, then the blank row every command leaves before the next prompt.
    ASSERT_TRUE(shows(s, kFirstRow + 2, "^"));
    // The x sent behind Alt-H must reach the line: an open popup would have taken it instead.
    s.send("tr" + keys::alt('h') + "x");
    EXPECT_TRUE(shows(s, kFirstRow + 2, "trx^"));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.bells(), 0);
}

TEST(EditorKeys, OverwriteDefaultFromTheOption) {
    SessionOptions o = options();
    o.args.push_back("-o");
    PtySession s(o);
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send(std::string("abcd") + keys::Home + "XY");
    EXPECT_TRUE(shows(s, kFirstRow, "XY^cd"));
    s.send(std::string(keys::Insert) + "Z");  // the other mode now: insert
    EXPECT_TRUE(shows(s, kFirstRow, "XYZ^cd"));
}

TEST(EditorKeys, FullLineRingsTheBell) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    const std::string full(1023, 'x');
    s.send(full);
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == kFirstRow + 12 && s.cursor().col == 65; }))
        << s.dump();
    s.send("y");  // insert mode: refused
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
    EXPECT_EQ(s.row(kFirstRow + 12), std::string(65, 'x'));
    s.send(std::string(keys::Insert) + "z");  // overwrite at the end: refused too
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 2; }));
    s.send(std::string(keys::Home) + "ab");  // overwrite inside the full line: taken
    EXPECT_TRUE(s.wait_until([&] { return s.row(kFirstRow) == "> ab" + std::string(76, 'x'); })) << s.dump();
    EXPECT_EQ(s.bells(), 2);
    // A wide character would make the line longer in bytes: refused.
    s.send("\xe6\xbc\xa2");
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 3; }));
}

TEST(EditorKeys, ARecalledLineOf1024CharactersCanBeOverwritten) {
    // Typing stops at 1023, but a recalled line may hold 1024: overwriting inside it does not
    // lengthen it and is taken; inserting is refused.
    SessionOptions o = options();
    o.args = {"-q", "-x", "echo " + std::string(1019, 'x')};
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_output("> "));
    s.send(std::string(keys::Up) + keys::Home + "!");
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
    s.send(std::string(keys::Insert) + keys::Right + keys::Right + keys::Right + keys::Right + keys::Right +
           "y\r");
    EXPECT_TRUE(s.wait_for("yxxxxxxxx")) << s.dump();
    EXPECT_EQ(s.bells(), 1);
}

// ---- history ------------------------------------------------------------------------------

class EditorHistory : public ::testing::Test {
protected:
    // Leaves three entries, oldest to newest a1, b2, a3, and an empty prompt. Waiting for the
    // prompt after each command keeps the next one from being typed while the last still runs.
    void SetUp() override {
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        // Each command takes its prompt row, its output and the newline after it.
        for (const char* line : {"echo a1", "echo b2", "echo a3"}) {
            s.send(std::string(line) + "\r");
            row += 3;
            ASSERT_TRUE(shows(s, row, "^"));
        }
    }
    // Googletest builds a new fixture object for each test, so each one gets its own shell and
    // history position.
    PtySession s{options()};
    // The row of the current prompt: 1, then 4, 7 and 10 as SetUp runs its three commands.
    // Recalling entries redraws the line in place, so the tests use this row throughout.
    int row = kFirstRow;
};

TEST_F(EditorHistory, UpAndDownStepAndWrap) {
    struct Step {
        std::string key, want;
    };
    const std::vector<Step> steps = {
        {keys::Up, "echo a3^"},        {keys::Up, "echo b2^"},
        {keys::ctrl('p'), "echo a1^"}, {keys::Up, "echo a3^"},  // wraps to the newest
        {keys::Down, "echo a1^"},      {keys::ctrl('n'), "echo b2^"},
    };
    for (const Step& st : steps) {
        s.send(st.key);
        EXPECT_TRUE(shows(s, row, st.want));
    }
}

TEST_F(EditorHistory, DownFromAFreshLineGivesTheOldest) {
    s.send(std::string("something longer than any entry") + keys::Down);
    EXPECT_TRUE(shows(s, row, "echo a1^"));  // and the longer text is gone from the screen
}

TEST_F(EditorHistory, F1SearchesByThePrefixBeforeTheCursor) {
    // The search ignores case: "ECHO A" finds "echo a3", passes over b2 to a1, then wraps. The
    // cursor stays behind the six matched characters, so the next F1 searches for the same prefix.
    s.send(std::string("ECHO A") + keys::F1);
    EXPECT_TRUE(shows(s, row, "echo a^3"));
    s.send(keys::F1);
    EXPECT_TRUE(shows(s, row, "echo a^1"));
    s.send(keys::F1);
    EXPECT_TRUE(shows(s, row, "echo a^3"));
}

TEST_F(EditorHistory, F1WithNoMatchKeepsTheLine) {
    // Only "zz to" is searched for, as the p lies after the cursor. With no match both the text
    // and the cursor stay where they were.
    s.send(std::string("zz top") + keys::Left + keys::F1);
    EXPECT_TRUE(shows(s, row, "zz to^p"));
}

TEST_F(EditorHistory, F1AtTheStartStepsBackWithTheCursorAtTheStart) {
    s.send(keys::F1);
    EXPECT_TRUE(shows(s, row, "^echo a3"));
    // An empty prefix matches any entry. The typed "xy" changes the recalled line but not the
    // place in the history, so after Home the search goes on from a3 to b2 and the edit is
    // replaced.
    s.send(std::string("xy") + keys::Home + keys::F1);
    EXPECT_TRUE(shows(s, row, "^echo b2"));
}

// ---- ending the shell ---------------------------------------------------------------------

TEST(EditorEnds, CtrlDOnAnEmptyLineAndAltXEndTheShell) {
    // Ctrl-D ends the shell only on an empty line, since with text it deletes, as the key table
    // shows; Alt-X is tried both without and with text.
    for (const std::string& key : {keys::ctrl('d'), keys::alt('x'), std::string("abc") + keys::alt('x')}) {
        PtySession s(options());
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        s.send(key);
        EXPECT_EQ(s.wait_exit(), 0) << testing::PrintToString(key) << s.dump();
        // The line ends with a real line end: no control character echoed, cursor on a new row.
        EXPECT_EQ(s.output().find("^J"), std::string::npos) << s.dump();
        EXPECT_EQ(s.cursor().col, 0) << s.dump();
        // One row below the prompt: the line end is written once, without the blank row that
        // follows a command.
        EXPECT_EQ(s.cursor().row, kFirstRow + 1) << s.dump();
    }
}

}  // namespace

TEST(EditorCompletion, ATildeAfterTheCursorDoesNotShiftIt) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    std::FILE* f = std::fopen((s.dir() + "/alpha.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // Four Lefts step back over " ~/x" and leave the cursor right behind "al", the word to
    // complete.
    s.send(std::string("cat al ~/x") + keys::Left + keys::Left + keys::Left + keys::Left);
    ASSERT_TRUE(shows(s, kFirstRow, "cat al^ ~/x"));
    s.send(keys::Tab);
    // "al" has a single match, so the whole name goes in and the cursor moves past one blank, with
    // no second blank added. Its column is 2 + 14 = 16; counting the tilde at the length of the
    // home directory would move it.
    EXPECT_TRUE(shows(s, kFirstRow, "cat alpha.txt ^~/x"));
}

TEST(EditorCompletion, TheScreenShowsTheHomeDirectoryAsTheLineKeepsIt) {
    // Only a tilde the editor expanded goes back to "~"; a home directory typed out, or one
    // that a one-character HOME expanded into, stays in the line and must stay on the screen.
    harness::TempDir d;
    d.file("alpha.txt");
    d.file("alpine");
    const std::string D = d.path();
    std::string left_over_rest;
    for (std::size_t i = 0; i < D.size() + 1; ++i) left_over_rest += keys::Left;
    struct Case {
        const char* name;
        const char* home;
        const char* mode;
        std::string keys;
        std::vector<std::string> after_each_tab;
    };
    const std::vector<Case> cases = {
        {"typed home directory, cursor before more of it",
         "",
         "-q",
         "cat " + D + "/alph " + D + left_over_rest,
         {"cat " + D + "/alpha.txt ^" + D}},
        {"cycling with the home directory after the word",
         "",
         "-t",
         "cat " + D + "/al " + D + left_over_rest,
         {"cat " + D + "/alpha.txt ^" + D, "cat " + D + "/alpine ^" + D}},
        {"HOME is /: the expansion stays",
         "/",
         "-q",
         "cat ~" + D + "/alph x" + keys::Left + keys::Left,
         {"cat /" + D + "/alpha.txt ^x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions o = options(25, 200);
        o.env["HOME"] = *c.home ? c.home : D;
        o.args = {"-q", c.mode};
        PtySession s(o);
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        s.send(c.keys);
        for (const std::string& want : c.after_each_tab) {
            s.send(keys::Tab);
            EXPECT_TRUE(shows(s, kFirstRow, want));
        }
    }
}
