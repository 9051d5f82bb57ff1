// Completion in a real terminal: the popup (-w) with its keys, search and Tab continuation, the
// cycling mode (-t), and names that are wide, long or not ASCII.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

constexpr int kCyan = 6;

SessionOptions in_dir(const TempDir& d, const char* mode) {
    SessionOptions o;
    o.cwd = d.path();
    o.args = {"-q", mode};
    return o;
}

using harness::col_of;

// The row (0-based) on which the window shows `text`, or -1.
int row_of(const PtySession& s, const std::string& text) { return harness::row_with(s, text); }

// Thirty files f01 to f30: more than the 23 rows a 25-row screen shows.
void thirty_files(const TempDir& d) {
    for (int i = 1; i <= 30; ++i) d.file((i < 10 ? "f0" : "f") + std::to_string(i));
}

// At the first prompt, types `typed` and Tab; true once the popup shows `shown`.
bool open_popup(PtySession& s, const std::string& typed, const std::string& shown) {
    if (!s.wait_for("]")) return false;
    s.send(typed);
    s.send(keys::Tab);
    return s.wait_until([&] { return s.alt_screen() && row_of(s, shown) >= 0; });
}

TEST(CompletePopup, ThirtyCandidatesNavigateWrapAndSearch) {
    TempDir d;
    thirty_files(d);
    PtySession s(in_dir(d, "-w"));
    // 23 rows from row 1; the first candidate selected; the cursor on the typed "f".
    ASSERT_TRUE(open_popup(s, "ls f", "f23")) << s.dump();
    const int col = col_of(s, 1, "f01");
    ASSERT_GT(col, 0);
    EXPECT_EQ(s.cell(1, col).bg, kCyan);
    EXPECT_EQ(s.cell(0, col - 1).text, "\u2554");  // double frame
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_EQ(s.cursor().row, 1);
    EXPECT_EQ(s.cursor().col, col);
    // Up on the first wraps to the last, on the bottom row; Ctrl-P... Down wraps back.
    s.send(keys::Up);
    ASSERT_TRUE(s.wait_until([&] { return s.row(23).find("f30") != std::string::npos; })) << s.dump();
    EXPECT_EQ(s.cell(23, col).bg, kCyan);
    s.send(keys::Down);
    ASSERT_TRUE(s.wait_until([&] {
        return s.row(1).find("f01") != std::string::npos && s.cell(1, col).bg == kCyan;
    })) << s.dump();
    // Down to the last shown row, then once more: the window scrolls by one.
    for (int i = 0; i < 23; ++i) s.send(keys::Down);
    ASSERT_TRUE(s.wait_until([&] { return s.row(23).find("f24") != std::string::npos; })) << s.dump();
    EXPECT_EQ(col_of(s, 1, "f02"), col);
    EXPECT_EQ(s.cell(23, col).bg, kCyan);
    // Typing searches: "1" finds f10 (from the selection on, wrapping); a letter no name
    // continues with changes nothing; Backspace never goes below the typed "f".
    s.send("1");
    ASSERT_TRUE(s.wait_until([&] {
        const int r = row_of(s, "f10");
        return r > 0 && s.cell(r, col).bg == kCyan;
    })) << s.dump();
    const int r10 = row_of(s, "f10");
    EXPECT_EQ(s.cursor().col, col + 1);
    s.send("z");
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.cell(r10, col).bg, kCyan);
    s.send(std::string(keys::Backspace) + keys::Backspace + keys::Backspace);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.cursor().col, col);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_NE(s.screen().find("]ls f10"), std::string::npos) << s.dump();
    EXPECT_EQ(s.cursor().col, static_cast<int>(s.row(s.cursor().row).size()) + 1);
    // Esc leaves the line as it was, and the screen byte for byte.
    s.send(keys::Esc);
    ASSERT_TRUE(harness::handled(s));
    s.send("ls f2");
    ASSERT_TRUE(harness::handled(s));
    const std::string before = s.screen();
    const auto at = s.cursor();
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    s.send(keys::Esc);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(s.cursor().row, at.row);
    EXPECT_EQ(s.cursor().col, at.col);
}

TEST(CompletePopup, TabExtendsTheSearchAndQuotedNamesComeBackQuoted) {
    TempDir d;
    d.file("report one.txt");
    d.file("report two.txt");
    d.mkdir("report dir");
    d.file("other");
    PtySession s(in_dir(d, "-w"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("cat rep");
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    const int r = row_of(s, "report dir/");
    ASSERT_GT(r, 0) << s.dump();
    const int col = col_of(s, r, "report dir/");
    // The common beginning "report " is matched already: the cursor on its blank.
    EXPECT_EQ(s.cursor().col, col + 6);
    s.send("o");        // report one.txt
    s.send(keys::Tab);  // unique now: one more character
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.cursor().col, col + 8);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_NE(s.screen().find("]cat \"report one.txt\""), std::string::npos) << s.dump();
    EXPECT_EQ(s.cursor().col, static_cast<int>(s.row(s.cursor().row).size()) + 1);  // after the blank
    // A directory with a blank: quote, name, quote, separator; Tab again completes inside.
    s.send(keys::Esc);
    ASSERT_TRUE(harness::handled(s));
    s.send("cd \"rep");
    s.send(keys::Tab);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_FALSE(s.alt_screen());  // only one directory: no window
    EXPECT_NE(s.screen().find("]cd \"report dir\"/"), std::string::npos) << s.dump();
}

TEST(CompletePopup, WideUtf8AndOverlongNamesStayInTheFrame) {
    TempDir d;
    d.file("\xc3\xa9t\xc3\xa9.txt");         // été.txt
    d.file("\xe6\x97\xa5\xe6\x9c\xac.txt");  // 日本.txt
    d.file(std::string(120, 'x') + ".txt");
    PtySession s(in_dir(d, "-w"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("ls ");
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    // The window is the screen's width less the frame; the long name is cut at the frame.
    const int r = row_of(s, "xxxx");
    ASSERT_GT(r, 0) << s.dump();
    EXPECT_EQ(s.cell(r, 0).text, "\u2551");
    EXPECT_EQ(s.cell(r, 79).text, "\u2551");
    EXPECT_EQ(s.row(r + 1).substr(0, 3), "\u2551");  // nothing spilled into the next row
    EXPECT_GE(row_of(s, "\xc3\xa9t\xc3\xa9.txt"), 0) << s.dump();
    const int wide = row_of(s, "\xe6\x97\xa5\xe6\x9c\xac.txt");
    ASSERT_GE(wide, 0) << s.dump();
    EXPECT_EQ(s.cell(wide, 79).text, "\u2551");
    // Choose the wide name: the line gets it, then a blank.
    s.send("\xe6\x97\xa5");
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_NE(s.screen().find("]ls \xe6\x97\xa5\xe6\x9c\xac.txt"), std::string::npos) << s.dump();
}

TEST(CompleteToggle, TabCyclesAndTheEndingKeyIsHandled) {
    TempDir d;
    d.file("cand1");
    d.file("cand2");
    d.mkdir("cand3");
    PtySession s(in_dir(d, "-t"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    const std::string shown[] = {"]echo cand1 ", "]echo cand2 ", "]echo cand3/", "]echo cand1 "};
    s.send("echo ca");
    for (const std::string& expect : shown) {
        s.send(keys::Tab);
        ASSERT_TRUE(s.wait_until([&] {
            const std::string row = s.row(s.cursor().row);
            return row.find(expect.substr(0, expect.size() - 1)) != std::string::npos;
        })) << expect
            << "\n"
            << s.dump();
        ASSERT_TRUE(harness::handled(s));
        // The cursor right after what is shown.
        const std::string row = s.row(s.cursor().row) + " ";
        EXPECT_EQ(s.cursor().col, static_cast<int>(row.find(expect) + expect.size())) << expect;
    }
    s.send(keys::Enter);  // ends the cycle and runs the line
    EXPECT_TRUE(s.wait_until([&] {
        for (int r = 0; r < 25; ++r)
            if (s.row(r) == "cand1") return true;
        return false;
    })) << s.dump();
}

TEST(CompletePlain, CursorInsideAWordKeepsTheRest) {
    TempDir d;
    d.file("beta.c");
    PtySession s(in_dir(d, "-q"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("cat b -o x");
    for (int i = 0; i < 5; ++i) s.send(keys::Left);
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_for("]cat beta.c -o x")) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    const std::string row = s.row(s.cursor().row);
    EXPECT_EQ(s.cursor().col, static_cast<int>(row.find("-o x")));
}

TEST(CompletePopup, PageAndEndKeysWithoutWrapping) {
    TempDir d;
    thirty_files(d);
    PtySession s(in_dir(d, "-w"));
    ASSERT_TRUE(open_popup(s, "ls f", "f23")) << s.dump();
    const int col = col_of(s, 1, "f01");
    ASSERT_GT(col, 0);
    // The highlighted candidate and the row it stands on.
    auto selected = [&] {
        for (int r = 1; r < 24; ++r)
            if (s.cell(r, col).bg == kCyan)
                return std::to_string(r) + ":" + s.cell(r, col).text + s.cell(r, col + 1).text +
                       s.cell(r, col + 2).text;
        return std::string("none");
    };
    struct Step {
        const char* what;
        std::string keys;
        const char* want;  // row:name
    } steps[] = {
        {"PgDn past the end takes the last", keys::PgDn, "23:f30"},
        {"PgDn on the last does nothing", keys::PgDn, "23:f30"},
        {"Ctrl-N on the last does nothing", keys::ctrl('n'), "23:f30"},
        {"PgUp past the start takes the first", keys::PgUp, "1:f01"},
        {"Ctrl-P on the first does nothing", keys::ctrl('p'), "1:f01"},
        {"End", keys::End, "23:f30"},
        {"Home", keys::Home, "1:f01"},
        {"Ctrl-V pages down", keys::ctrl('v'), "23:f30"},
        {"Alt-V pages up", keys::alt('v'), "1:f01"},
        {"Ctrl-N moves one", keys::ctrl('n'), "2:f02"},
    };
    for (const Step& st : steps) {
        s.send(st.keys);
        EXPECT_TRUE(s.wait_until([&] { return selected() == st.want; }, 2000))
            << st.what << ": " << selected();
    }
    // Ctrl-C cancels like Esc: the line stays as typed.
    s.send(keys::ctrl('c'));
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.send("X");
    EXPECT_TRUE(s.wait_until([&] { return s.screen().find("]ls fX") != std::string::npos; })) << s.dump();
}

TEST(CompletePopup, NothingTypedAndNoSharedBeginningHidesTheCursorUntilAKey) {
    TempDir d;
    for (const char* n : {"alpha", "beta", "gamma"}) d.file(n);
    PtySession s(in_dir(d, "-w"));
    ASSERT_TRUE(open_popup(s, "ls ", "gamma")) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_FALSE(s.cursor().visible) << s.dump();
    s.send("b");  // a search: "beta" is selected and the cursor shows on the matched "b"
    const int r = row_of(s, "beta");
    ASSERT_GT(r, 0);
    const int col = col_of(s, r, "beta");
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().visible && s.cell(r, col).bg == kCyan; })) << s.dump();
    EXPECT_EQ(s.cursor().row, r);
    EXPECT_EQ(s.cursor().col, col);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    EXPECT_TRUE(s.wait_until([&] { return s.screen().find("]ls beta") != std::string::npos; })) << s.dump();
}

TEST(CompletePopup, ResizeRecentresAndTinyTerminalCancels) {
    TempDir d;
    for (const char* n : {"file-one", "file-two", "file-three"}) d.file(n);
    PtySession s(in_dir(d, "-w"));
    ASSERT_TRUE(open_popup(s, "ls fi", "file-two")) << s.dump();
    s.resize(11, 40);
    // Drawn again for 40 columns: the frame's corners stand as far from both edges.
    int top = -1, left = -1, right = -1;
    ASSERT_TRUE(s.wait_until([&] {
        top = left = right = -1;  // look afresh each time: the old layout may show first
        for (int r = 0; r < 11 && top < 0; ++r)
            for (int c = 0; c < 40; ++c)
                if (s.cell(r, c).text == "\u2554") top = r, left = c;
        if (top < 0) return false;
        for (int c = 39; c > left; --c)
            if (s.cell(top, c).text == "\u2557") {
                right = c;
                break;
            }
        return right > left && row_of(s, "file-two") < 11;
    })) << s.dump();
    EXPECT_LE(std::abs(left - (39 - right)), 1) << s.dump();
    // Too small for a window: it closes as if cancelled, and the line is as it was.
    s.resize(3, 40);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.resize(25, 80);
    s.send("x");
    EXPECT_TRUE(s.wait_until([&] { return s.screen().find("]ls fix") != std::string::npos; })) << s.dump();
}

TEST(CompleteModes, TheCommandLineOverridesTheVariable) {
    // KESTRUNE asks for cycling; -w on the command line comes later and wins: Tab opens the popup.
    TempDir d;
    d.file("alpha1");
    d.file("alpha2");
    SessionOptions o = in_dir(d, "-w");
    o.env["KESTRUNE"] = "-q -t";
    PtySession s(o);
    EXPECT_TRUE(open_popup(s, "ls al", "alpha2")) << s.dump();
    s.send(keys::Esc);
    EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
}

}  // namespace
