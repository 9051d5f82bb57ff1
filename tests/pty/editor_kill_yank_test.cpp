// The word and line deletions, Ctrl-Y and Alt-. through a pty, checked on the rendered screen.
// A row's expected line marks the cursor with ^.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

// Two columns wide, which the cursor columns in TheLengthLimitHolds count on: 2 + 1023 characters
// is 1025 columns, or 12 rows of 80 and 65 more.
constexpr const char kPrompt[] = "> ";
constexpr int kFirstRow = 1;  // the main loop writes a newline before the first prompt

// Held as std::string so that a literal and a key join with +, as in "ab cd" + W; adding two plain
// literals would not compile.
const std::string W = keys::ctrl('w'), U = keys::ctrl('u'), Y = keys::ctrl('y'), K = keys::ctrl('k');
const std::string AltBs = "\x1b\x7f", AltD = keys::alt('d'), AltDot = keys::alt('.');

SessionOptions options() { return harness::with_prompt(kPrompt); }

std::string times(int n, const std::string& key) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

// Waits until `row` shows the prompt and the line of `want`, its cursor at the ^.
::testing::AssertionResult shows(PtySession& s, int row, const std::string& want) {
    return harness::shows_line(s, row, want, kPrompt);
}

// One independent case: the keys go out in a single write, and the wanted line carries its cursor
// as a ^, so "ab^ ef" means column 2 of the line.
struct KeyRow {
    const char* name;
    std::string keys;
    std::string want;
};

// Starts a new shell for each row, so neither deleted text nor insert/overwrite mode carries over
// from the row before; the history is what the caller passes. A failed ASSERT returns from this
// helper and drops the remaining rows, while a failed EXPECT lets them run.
void run_rows(const std::vector<KeyRow>& rows, const std::vector<std::string>& history = {}) {
    for (const KeyRow& r : rows) {
        SCOPED_TRACE(r.name);
        PtySession s(options());
        ASSERT_TRUE(shows(s, kFirstRow, "^"));
        int row = kFirstRow;
        for (const std::string& line : history) {
            s.send(line + "\r");
            // With three history lines the prompt under test ends up on row 1 + 3 * 2 = 7.
            row += 2;  // the line end, then the blank row a command leaves before the prompt
            ASSERT_TRUE(shows(s, row, "^"));
        }
        s.send(r.keys);
        ASSERT_TRUE(harness::handled(s));  // what the keys drew, and any bell they rang, is here
        EXPECT_TRUE(shows(s, row, r.want)) << r.name;
        // Keys with nothing to act on must stay silent as well, such as Ctrl-W at the start of the
        // line or Ctrl-Y before any deletion. The count is read once, without waiting, so it has
        // to follow handled().
        EXPECT_EQ(s.bells(), 0) << r.name;
    }
}

// The two backward word deletions differ in what ends a word. Ctrl-W stops only at a blank, so "a
// x.y-z/w" becomes "a "; Alt-Backspace also stops at punctuation, so "ab x.y-z9" loses just "z9".
TEST(EditorKillKeys, DeletionsAtTheStartMiddleAndEnd) {
    const std::string L = keys::Left, H = keys::Home, R = keys::Right;
    run_rows({
        {"Ctrl-W at the end", "echo ab cd" + W, "echo ab ^"},
        {"Ctrl-W in the middle", "ab cd ef" + times(3, L) + W, "ab ^ ef"},
        {"Ctrl-W inside a word", "ab cdef" + L + L + W, "ab ^ef"},
        {"Ctrl-W at the start", "ab cd" + H + W, "^ab cd"},
        {"Ctrl-W takes the blanks before the word too", "ab cd  " + W, "ab ^"},
        {"Ctrl-W: a word runs to a blank", "a x.y-z/w" + W, "a ^"},
        {"Ctrl-W over blanks only", "   " + W, "^"},
        {"Alt-Backspace at the end", "ab x.y-z9" + AltBs, "ab x.y-^"},
        {"Alt-Backspace in the middle", "ab cd ef" + times(3, L) + AltBs, "ab ^ ef"},
        {"Alt-Backspace over separators", "ab ..." + AltBs, "^"},
        {"Alt-Backspace at the start", "ab cd" + H + AltBs, "^ab cd"},
        {"Alt-Backspace with no word before", "..ab" + H + R + R + AltBs, "..^ab"},
        {"Alt-Backspace as ESC BS", "ab cd\x1b\x08", "ab ^"},
        {"Alt-D at the start", "ab cd" + H + AltD, "^cd"},
        {"Alt-D in the middle takes the separators before the word", "ab..cd ef" + H + R + R + AltD,
         "ab^ ef"},
        {"Alt-D inside a word", "abcd" + H + R + AltD, "a^"},
        {"Alt-D at the end", "ab" + AltD, "ab^"},
        {"Alt-D with only separators after", "ab ..." + H + R + R + AltD, "ab^ ..."},
        {"Ctrl-U at the end", "ab cd" + U, "^"},
        {"Ctrl-U in the middle", "abcd" + L + L + U, "^cd"},
        {"Ctrl-U at the start", "abcd" + H + U, "^abcd"},
        {"wide characters are deleted whole", "ab \xe6\xbc\xa2\xe5\xad\x97" + W, "ab ^"},
    });
}

// Alt-D deletes to the end of the next word, as readline's kill-word; where Kestrune's word
// moves leave the cursor (a word's first character) the blanks after the word go with it.
TEST(EditorKillKeys, AltDDeletesToTheEndOfTheNextWord) {
    const std::string H = keys::Home, E = keys::End, R = keys::Right, AltF = keys::alt('f'),
                      AltB = keys::alt('b');
    // In the first row Alt-F leaves the cursor on the "o" of "one", and Alt-D takes "one " with
    // its blank. Four steps right of Home the cursor is on the blank before "one", so Alt-D takes
    // " one" and the blank before "two" stays.
    run_rows({
        {"Home, Alt-F, Alt-D", "echo one two three" + H + AltF + AltD, "echo ^two three"},
        {"Alt-B, Alt-D on the last word", "echo one two" + AltB + AltD, "echo one ^"},
        {"Alt-B twice, Alt-D", "echo one two three" + AltB + AltB + AltD, "echo one ^three"},
        {"from the blank before a word", "echo one two" + H + times(4, R) + AltD, "echo^ two"},
        {"inside a word", "echo one two" + H + times(6, R) + AltD, "echo o^ two"},
        {"the deleted text goes to the kill ring", "echo one two three" + H + AltF + AltD + E + " " + Y,
         "echo two three one ^"},
    });
}

TEST(EditorKillKeys, CtrlYInsertsWhatEachDeletionTook) {
    const std::string L = keys::Left, H = keys::Home, E = keys::End;
    // Most rows delete, move, then insert, so the place of the text shows it came from Ctrl-Y. In
    // the one-character rows "cd" is deleted first, then a lone "e": Ctrl-Y still gives "cd", so
    // the short deletion did not replace it.
    run_rows({
        {"nothing deleted yet", "ab" + Y, "ab^"},
        {"after Ctrl-K", "abcd" + L + L + K + H + Y, "cd^ab"},
        {"after Ctrl-End", std::string("abcd") + L + L + keys::CtrlEnd + H + Y, "cd^ab"},
        {"after Ctrl-Home", std::string("abcd") + L + L + keys::CtrlHome + E + Y, "cdab^"},
        {"after Ctrl-U", "abcd" + L + L + U + E + Y, "cdab^"},
        {"after Ctrl-W", "ab cd" + W + H + Y, "cd^ab "},
        {"after Alt-D", "ab cd" + H + AltD + E + Y, "cdab ^"},
        {"after Alt-Backspace", "ab cd" + AltBs + H + Y, "cd^ab "},
        {"twice", "ab" + U + Y + Y, "abab^"},
        {"in the middle", "abcd" + L + L + K + "12" + L + Y, "ab1cd^2"},
        {"a one-character deletion is not kept", "ab cd" + W + "e" + W + Y, "ab cd^"},
        {"nor Backspace", "ab cd" + W + "e" + keys::Backspace + Y, "ab cd^"},
        {"overwrite mode writes over the line", "abcd" + L + L + K + "123" + H + keys::Insert + Y, "cd^123"},
        {"overwrite at the end appends", "abcd" + L + L + K + keys::Insert + Y, "abcd^"},
    });
}

TEST(EditorKillKeys, TheDeletedTextOutlivesTheLine) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send("echo kept" + W + keys::ctrl('c'));
    // Ctrl-C runs no command, so the new prompt is one row down, not two. Waiting for it ensures
    // that Ctrl-Y reaches the new line.
    ASSERT_TRUE(shows(s, kFirstRow + 1, "^"));
    s.send(Y);
    EXPECT_TRUE(shows(s, kFirstRow + 1, "kept^"));
}

TEST(EditorKillKeys, AltDotInsertsLastWordsNewestFirst) {
    const std::string L = keys::Left, H = keys::Home;
    // The history, oldest first; the shell runs each through /bin/sh's ":".
    const std::vector<std::string> history = {": one a1", ": two b2  ", ": three c.3"};
    // A repeated Alt-. replaces its own insertion. In overwrite mode "abcdef" first becomes
    // "c.3def"; the second press restores "abc" before writing "b2", which gives "b2cdef" and not
    // "b23def". The blanks after "b2" in the history do not count as a word.
    run_rows(
        {
            {"the newest entry's last word", "x " + AltDot, "x c.3^"},
            {"again: the one before instead", "x " + AltDot + AltDot, "x b2^"},
            {"three times", AltDot + AltDot + AltDot, "a1^"},
            {"in the middle", "xy" + L + AltDot, "xc.3^y"},
            {"at the start", "xy" + H + AltDot + AltDot, "b2^xy"},
            {"after another key, the newest again", AltDot + AltDot + " " + AltDot, "b2 c.3^"},
            {"overwrite mode", "abcdef" + H + keys::Insert + AltDot, "c.3^def"},
            {"again in overwrite mode gives the line back first",
             "abcdef" + H + keys::Insert + AltDot + AltDot, "b2^cdef"},
        },
        history);
}

TEST(EditorKillKeys, AltDotPastTheOldestEntryRingsAndKeepsTheLine) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    s.send(AltDot);  // no history: nothing
    ASSERT_TRUE(harness::handled(s));
    EXPECT_TRUE(shows(s, kFirstRow, "^"));
    // An empty history is silent, unlike running past the oldest entry below; the wait for exactly
    // one bell relies on this zero.
    EXPECT_EQ(s.bells(), 0);
    s.send(": last w1\r");
    ASSERT_TRUE(shows(s, kFirstRow + 2, "^"));
    // The first Alt-. inserts "w1" from the only entry; the second finds nothing older, rings and
    // leaves "w1" in place.
    s.send("x" + AltDot + AltDot);
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
    EXPECT_TRUE(shows(s, kFirstRow + 2, "xw1^"));
}

// A line of 1023 characters on an 80-column screen: the prompt and the line fill 12 rows and
// 65 columns of a 13th.
TEST(EditorKillKeys, TheLengthLimitHolds) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, kFirstRow, "^"));
    // Gives Alt-. a two-character word to insert, "w9", the same length as the "cd" that Ctrl-W
    // will keep.
    s.send(": w9\r");
    const int row = kFirstRow + 2;
    ASSERT_TRUE(shows(s, row, "^"));
    // 1017 + 6 = 1023 characters, exactly the limit.
    const std::string full = std::string(1017, 'x') + " ab cd";
    s.send(full);
    const auto at_end = [&](int col) {
        return s.wait_until([&] { return s.cursor().row == row + 12 && s.cursor().col == col; });
    };
    ASSERT_TRUE(at_end(65)) << s.dump();
    // The deletions work on a full line; the text they keep fits back exactly once.
    s.send(W);
    ASSERT_TRUE(at_end(63)) << s.dump();
    s.send(Y);
    ASSERT_TRUE(at_end(65)) << s.dump();
    // Taken as a baseline, then moved on after each key, so that each refused insertion must ring
    // once.
    int bells = s.bells();
    for (const std::string& key : {Y, AltDot}) {
        SCOPED_TRACE(key);
        s.send(key);
        EXPECT_TRUE(s.wait_until([&] { return s.bells() == bells + 1; })) << s.dump();
        bells = s.bells();
        // The 13th row starts at character 12 * 80 - 2 = 958 of the line, so it holds 1017 - 958 =
        // 59 of the x's and then " ab cd".
        EXPECT_EQ(s.row(row + 12), std::string(59, 'x') + " ab cd");
        EXPECT_TRUE(at_end(65));
    }
    // Overwriting inside the full line does not lengthen it: taken.
    s.send(std::string(keys::Home) + keys::Insert + AltDot + Y);
    EXPECT_TRUE(s.wait_until([&] {
        // "w9" and "cd" replace the first four x's: 2 + 4 + 74 fills the 80 columns.
        return s.row(row) == kPrompt + std::string("w9cd") + std::string(74, 'x');
    })) << s.dump();
    // Alt-D has nothing to delete at the end; Alt-Backspace takes "cd" and makes room for two
    // characters.
    s.send(std::string(keys::End) + AltD + AltBs);
    EXPECT_TRUE(at_end(63)) << s.dump();
    s.send(Y + Y);
    // The first Ctrl-Y fills the line again and the second is refused. As the baseline dates from
    // the loop, one bell more also means that the overwriting and the Alt-D rang none.
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == bells + 1; })) << s.dump();
    EXPECT_EQ(s.row(row + 12), std::string(59, 'x') + " ab cd");
}

}  // namespace
