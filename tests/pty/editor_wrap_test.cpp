// Lines wider than the terminal, non-ASCII text and resizing, checked on the rendered screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

// Types lines that need more than one screen row, or hold non-ASCII text, and checks where the
// characters and the cursor land after edits and resizes. Each test opens its own session with a
// two-column prompt, so a place in an ASCII line is found by adding 2 and dividing by the width.
// Where keys change a long line, the test changes its own copy alike and has shows_wrapped compare
// the two.
SessionOptions options(int rows, int cols) {
    SessionOptions o;
    o.env["PROMPT"] = "> ";
    o.rows = rows;
    o.cols = cols;
    return o;
}

// The screen rows from `first` holding "> " + line wrapped at `cols`.
bool shows_wrapped(PtySession& s, int first, const std::string& line, int cols) {
    const std::string all = "> " + line;
    // The + 1 adds a row when the text ends exactly at the right edge: 80 characters at 40 columns
    // also check a third row, which must be empty. The loop reads the screen once, so callers
    // repeat it through wait_until.
    for (std::size_t r = 0; r * static_cast<std::size_t>(cols) < all.size() + 1; ++r) {
        const std::string want = all.substr(std::min(all.size(), r * cols), cols);
        if (s.row(first + static_cast<int>(r)) != want) return false;
    }
    return true;
}

// A row of 20, 30 or 40 columns is no multiple of the 26 letters, so neighbouring rows differ and
// text on the wrong row is noticed.
std::string alphabet(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(EditorWrap, LongLineEditedAcrossRowBoundaries) {
    PtySession s(options(25, 40));
    ASSERT_TRUE(s.wait_for(">"));
    std::string line = alphabet(300);
    s.send(line);
    ASSERT_TRUE(s.wait_until([&] { return shows_wrapped(s, 1, line, 40); })) << s.dump();
    s.send(std::string(keys::Home) + "X");
    line.insert(0, "X");
    EXPECT_TRUE(s.wait_until([&] {
        return shows_wrapped(s, 1, line, 40) && s.cursor().row == 1 && s.cursor().col == 3;
    })) << s.dump();
    // End, then delete back over the boundary between the last two rows.
    s.send(keys::End);
    for (int i = 0; i < 20; ++i) s.send(keys::Backspace);
    line.resize(line.size() - 20);  // 281 characters: 283 columns with the prompt
    EXPECT_TRUE(s.wait_until([&] {
        return shows_wrapped(s, 1, line, 40) && s.row(9) == "" && s.cursor().row == 1 + 283 / 40 &&
               s.cursor().col == 283 % 40;
    })) << s.dump();
    // Left over the boundary and insert there: the rest of the line moves along all rows.
    for (int i = 0; i < 5; ++i) s.send(keys::Left);
    s.send("YZ");
    line.insert(line.size() - 5, "YZ");
    EXPECT_TRUE(s.wait_until([&] {
        return shows_wrapped(s, 1, line, 40) && s.cursor().row == 8 && s.cursor().col == 0;
    })) << s.dump();
    // The line the shell gets is the line shown.
    s.send(std::string(keys::Home) + keys::Delete + "echo " + "\r");
    line.replace(0, 1, "echo ");
    EXPECT_TRUE(s.wait_for(line.substr(5, 40))) << s.dump();
}

TEST(EditorWrap, LineEndingExactlyAtTheRowEnd) {
    PtySession s(options(10, 20));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(alphabet(18));  // fills the first row
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == 2 && s.cursor().col == 0; })) << s.dump();
    s.send(keys::Left);
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == 1 && s.cursor().col == 19; })) << s.dump();
    s.send(keys::Backspace);
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "> " + alphabet(16) + "r" && s.cursor().col == 18; }))
        << s.dump();
}

TEST(EditorWrap, NonAsciiMovesAndDeletesAsWholeCharacters) {
    PtySession s(options(10, 40));
    ASSERT_TRUE(s.wait_for(">"));
    s.send("grüße 漢字!");
    ASSERT_TRUE(s.wait_until([&] { return s.row(1) == "> grüße 漢字!" && s.cursor().col == 2 + 11; }))
        << s.dump();
    s.send(std::string(keys::Left) + keys::Left);  // before 字
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == 2 + 8; })) << s.dump();
    s.send(keys::Backspace);  // 漢 goes
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "> grüße 字!" && s.cursor().col == 2 + 6; }))
        << s.dump();
    s.send(std::string(keys::Home) + keys::Right + keys::Right + keys::Delete);  // ü goes
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "> grße 字!" && s.cursor().col == 4; })) << s.dump();
    s.send(keys::CtrlRight);  // letters of every script make words: the next word is 字
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == 7; })) << s.dump();
    s.send(std::string(keys::Home) + "echo " + keys::End + "\r");
    EXPECT_TRUE(s.wait_until([&] { return s.row(2) == "grße 字!"; })) << s.dump();
}

TEST(EditorWrap, WideCharactersAcrossTheRowEnd) {
    PtySession s(options(10, 20));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(alphabet(17) + "漢字");  // 漢 would straddle columns 19 and 20
    ASSERT_TRUE(s.wait_until([&] {
        return s.row(2) == "漢字" && s.cursor().row == 2 && s.cursor().col == 4;
    })) << s.dump();
    s.send(std::string(keys::Home) + keys::Delete);  // now 漢 fits the first row
    EXPECT_TRUE(s.wait_until([&] {
        return s.row(1) == "> " + alphabet(17).substr(1) + "漢" && s.row(2) == "字";
    })) << s.dump();
    s.send(std::string(keys::End) + keys::Backspace + keys::Backspace);
    EXPECT_TRUE(s.wait_until([&] { return s.row(2) == "" && s.cursor().row == 1 && s.cursor().col == 18; }))
        << s.dump();
}

TEST(EditorWrap, TheCursorOnAWideCharacterMovedToTheNextRow) {
    // 漢 cannot start in the last column: it is drawn at the start of the next row, and the
    // cursor on it stands there, not in the blank it left at the end of the row above.
    PtySession s(options(10, 20));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(alphabet(17) + "漢字");
    ASSERT_TRUE(s.wait_until([&] { return s.row(2) == "漢字"; })) << s.dump();
    s.send(std::string(keys::Left) + keys::Left);
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == 2 && s.cursor().col == 0; })) << s.dump();
    s.send(keys::Right);
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == 2 && s.cursor().col == 2; })) << s.dump();
    s.send(std::string(keys::Left) + "X");  // typed before it, where the cursor showed
    EXPECT_TRUE(s.wait_until([&] {
        return s.row(1) == "> " + alphabet(17) + "X" && s.row(2) == "漢字" && s.cursor().row == 2 &&
               s.cursor().col == 0;
    })) << s.dump();
}

TEST(EditorWrap, InvalidBytesAndControlsShowSafely) {
    PtySession s(options(10, 40));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(
        "a\xff"
        "b");
    EXPECT_TRUE(s.wait_until([&] {
        return s.row(1) ==
                   "> a\xEF\xBF\xBD"
                   "b" &&
               s.cursor().col == 5;
    })) << s.dump();
    s.send(std::string(keys::Left) + keys::Left + keys::Backspace);
    EXPECT_TRUE(s.wait_until([&] {
        return s.row(1) ==
                   "> \xEF\xBF\xBD"
                   "b" &&
               s.cursor().col == 2;
    })) << s.dump();
}

TEST(EditorWrap, ResizeBetweenLinesTakesEffectAtTheNextPrompt) {
    PtySession s(options(20, 80));
    ASSERT_TRUE(s.wait_for(">"));
    s.resize(20, 30);
    s.send("\r");  // the next prompt reads the new size
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 2 && s.cursor().col == 2; })) << s.dump();
    const std::string line = alphabet(50);
    s.send(line + keys::Home + "X");
    EXPECT_TRUE(s.wait_until([&] {
        return shows_wrapped(s, 2, "X" + line, 30) && s.cursor().row == 2 && s.cursor().col == 3;
    })) << s.dump();
}

TEST(EditorWrap, ResizeWhileEditingKeepsTheLine) {
    PtySession s(options(20, 80));
    ASSERT_TRUE(s.wait_for(">"));
    s.send("hello world");
    ASSERT_TRUE(s.wait_for("hello world"));
    s.resize(20, 60);
    ASSERT_TRUE(s.wait_idle()) << s.dump();  // the resize taken in before the next keys
    s.send(std::string(keys::Left) + "X");
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "> hello worlXd"; })) << s.dump();
}

}  // namespace
