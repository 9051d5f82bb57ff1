// The suggestion from the history in a real terminal: shown dim after the cursor, following
// what is typed, taken by the keys that have nothing to do at the line's end, cut at the
// screen's edge, never run by Enter, never written raw, and off where it should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr int kFirstRow = 1;      // the main loop writes a newline before the first prompt
constexpr int kSuggestionFg = 8;  // bright black

// A history file holding `entries` (oldest first), and a session that reads it, runs its
// lines through a recorder and prompts with "> ".
struct Fixture {
    harness::TempDir dir;
    harness::CommandRecorder rec;
    std::string file = dir.path() + "/history";

    explicit Fixture(const std::vector<std::string>& entries) {
        std::ofstream out(file);
        for (const std::string& e : entries) out << e << "\n";
        out.close();
        ::chmod(file.c_str(), 0600);
    }
    SessionOptions options(int rows = 25, int cols = 80) const {
        SessionOptions o = harness::with_prompt(kPrompt, rows, cols);
        o.env["KESTRUNE_HISTFILE"] = file;
        o.env["EMXSHELL"] = rec.program();
        return o;
    }
};

// Once the keys are handled, row `row` shows the prompt, `typed` and then `suggested` in the
// suggestion's colour (nothing in it before), the cursor right after `typed`. ASCII only.
::testing::AssertionResult offers(PtySession& s, int row, const std::string& typed,
                                  const std::string& suggested) {
    if (!harness::handled(s)) return ::testing::AssertionFailure() << "keys not handled\n" << s.dump();
    std::string want = kPrompt + typed + suggested;
    while (want.back() == ' ') want.pop_back();  // a row's blanks at its end do not show
    if (s.row(row) != want)
        return ::testing::AssertionFailure()
               << "row " << row << " is \"" << s.row(row) << "\", want \"" << want << "\"\n"
               << s.dump();
    const int at = static_cast<int>(std::string(kPrompt).size() + typed.size());
    for (int c = 0; c < static_cast<int>(want.size()); ++c) {
        const bool in_suggestion = c >= at;
        if ((s.cell(row, c).fg == kSuggestionFg) != in_suggestion)
            return ::testing::AssertionFailure()
                   << "column " << c << " has colour " << s.cell(row, c).fg << "\n"
                   << s.dump();
    }
    if (s.cursor().row != row || s.cursor().col != at)
        return ::testing::AssertionFailure() << "cursor not after the typed text\n" << s.dump();
    return ::testing::AssertionSuccess();
}

}  // namespace

// Each key that takes the suggestion, and what the line is then: Enter runs exactly that.
TEST(Suggestion, KeysAtTheLineEndTakeIt) {
    struct Row {
        const char* name;
        std::string key;
        std::string line;  // after the key
        std::string left;  // the suggestion still shown
    };
    const std::vector<Row> rows = {
        {"Right", keys::Right, "echo hello world", ""},
        {"End", keys::End, "echo hello world", ""},
        {"Ctrl-E", keys::ctrl('e'), "echo hello world", ""},
        {"Ctrl-F", keys::ctrl('f'), "echo hello world", ""},
        {"Alt-F", keys::alt('f'), "echo hello", " world"},
        {"Ctrl-Right", keys::CtrlRight, "echo hello", " world"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f({"echo hello world"});
        PtySession s(f.options());
        ASSERT_TRUE(harness::at_prompt(s));
        s.send("echo he");
        ASSERT_TRUE(offers(s, kFirstRow, "echo he", "llo world"));
        s.send(r.key);
        ASSERT_TRUE(offers(s, kFirstRow, r.line, r.left));
        ASSERT_TRUE(harness::next_line(s, keys::Enter));
        EXPECT_EQ(f.rec.lines(), std::vector<std::string>{r.line});
    }
}

// The suggestion follows each letter typed and taken back; none once nothing begins so.
TEST(Suggestion, FollowsWhatIsTyped) {
    Fixture f({"echo alpha", "echo beta"});
    PtySession s(f.options());
    ASSERT_TRUE(harness::at_prompt(s));
    s.send("echo ");
    EXPECT_TRUE(offers(s, kFirstRow, "echo ", "beta"));
    s.send("a");
    EXPECT_TRUE(offers(s, kFirstRow, "echo a", "lpha"));
    s.send("l");
    EXPECT_TRUE(offers(s, kFirstRow, "echo al", "pha"));
    s.send(keys::Backspace);
    EXPECT_TRUE(offers(s, kFirstRow, "echo a", "lpha"));
    s.send(keys::Backspace);
    EXPECT_TRUE(offers(s, kFirstRow, "echo ", "beta"));
    s.send("x");
    EXPECT_TRUE(offers(s, kFirstRow, "echo x", ""));
    // Only at the line's end: with the cursor inside the line there is none.
    s.send(std::string(keys::Backspace) + keys::Left);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.row(kFirstRow), "> echo");
    // A line run here suggests at once on the next line, newest first.
    s.send(std::string(keys::End) + "gamma");
    ASSERT_TRUE(harness::next_line(s, keys::Enter));
    s.send("echo ");
    EXPECT_TRUE(offers(s, s.cursor().row, "echo ", "gamma"));
}

// Enter runs what was typed and leaves it on the screen without the suggestion; a Tab
// completes the typed word, not the suggested one.
TEST(Suggestion, OnlyTheTypedTextCounts) {
    Fixture f({"echo he-and-more", "cat abcdef"});
    PtySession s(f.options());
    ASSERT_TRUE(harness::at_prompt(s));
    s.send("echo he");
    ASSERT_TRUE(offers(s, kFirstRow, "echo he", "-and-more"));
    ASSERT_TRUE(harness::next_line(s, keys::Enter));
    EXPECT_EQ(f.rec.lines(), std::vector<std::string>{"echo he"});
    EXPECT_EQ(s.row(kFirstRow), "> echo he");
    { std::ofstream(s.dir() + "/abzz") << ""; }
    const int row = s.cursor().row;
    s.send("cat ab");
    ASSERT_TRUE(offers(s, row, "cat ab", "cdef"));
    s.send(keys::Tab);
    ASSERT_TRUE(offers(s, row, "cat abzz ", ""));
}

// A suggestion longer than the row stops at the screen's edge: nothing wraps, the next row
// stays empty and the cursor stays after the typed text. On a wrapped line it is on the
// cursor's row.
TEST(Suggestion, CutAtTheScreensEdge) {
    const std::string longer(60, 'z');
    const std::string a40(40, 'a'), b20(20, 'b');
    Fixture f({"echo " + longer, "echo " + a40 + "-" + b20});
    PtySession s(f.options(10, 30));
    ASSERT_TRUE(harness::at_prompt(s));
    s.send("echo z");
    EXPECT_TRUE(offers(s, kFirstRow, "echo z", longer.substr(0, 30 - 8)));
    EXPECT_EQ(s.row(kFirstRow + 1), "");
    s.send(keys::ctrl('e'));  // taken whole, it wraps as typed text does
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.row(kFirstRow) + s.row(kFirstRow + 1) + s.row(kFirstRow + 2), "> echo " + longer);
    s.send(keys::Esc);
    ASSERT_TRUE(harness::handled(s));
    // 47 columns typed: 30 on the first row, 17 on the second, then the suggestion to the edge.
    s.send("echo " + a40);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.row(kFirstRow), "> echo " + a40.substr(0, 23));
    EXPECT_EQ(s.row(kFirstRow + 1), a40.substr(0, 17) + "-" + b20.substr(0, 12)) << s.dump();
    EXPECT_EQ(s.row(kFirstRow + 2), "");
    EXPECT_EQ(s.cursor().row, kFirstRow + 1);
    EXPECT_EQ(s.cursor().col, 17);
    for (int c = 0; c < 30; ++c) EXPECT_EQ(s.cell(kFirstRow + 1, c).fg == kSuggestionFg, c >= 17) << c;
}

// A saved line with control bytes is shown as ^X, and nothing of it reaches the terminal.
TEST(Suggestion, AHostileEntryIsShownVisibly) {
    Fixture f({"echo \x1b]2;pwned\x07\x1b[31mred"});
    PtySession s(f.options());
    ASSERT_TRUE(harness::at_prompt(s));
    const std::size_t from = s.output().size();
    s.send("echo ");
    ASSERT_TRUE(offers(s, kFirstRow, "echo ", "^[]2;pwned^G^[[31mred"));
    EXPECT_NE(s.title(), "pwned");
    EXPECT_EQ(s.output().find("\x1b]2;pwned", from), std::string::npos);
    EXPECT_EQ(s.bells(), 0);
}

// Off for a dumb terminal and with KESTRUNE_SUGGEST=off, from the settings file or typed;
// without colours it is drawn faint instead.
TEST(Suggestion, WhereItIsOff) {
    {
        Fixture f({"echo hello"});
        SessionOptions o = f.options();
        o.env["TERM"] = "dumb";
        PtySession s(o);
        ASSERT_TRUE(s.wait_for(">"));
        s.send("echo h");
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(s.row(kFirstRow), "> echo h") << s.dump();
        for (int c = 0; c < 8; ++c) EXPECT_EQ(s.cell(kFirstRow, c).fg, -1) << c;
    }
    {
        Fixture f({"echo hello"});
        SessionOptions o = f.options();
        const harness::TempDir home;
        o.env["HOME"] = home.path();
        o.env["XDG_CONFIG_HOME"] = home.path() + "/config";
        ASSERT_EQ(::mkdir((home.path() + "/config").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home.path() + "/config/kestrune").c_str(), 0700), 0);
        std::ofstream(home.path() + "/config/kestrune/settings") << "set KESTRUNE_SUGGEST=off\n";
        PtySession s(o);
        ASSERT_TRUE(harness::at_prompt(s));
        s.send("echo h");
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(s.row(s.cursor().row), "> echo h") << s.dump();
        // Turned on again for the lines after.
        s.send(std::string(keys::Esc));
        ASSERT_TRUE(harness::handled(s));
        ASSERT_TRUE(harness::next_line(s, std::string("set KESTRUNE_SUGGEST=on") + keys::Enter));
        s.send("echo h");
        EXPECT_TRUE(offers(s, s.cursor().row, "echo h", "ello"));
    }
    {
        Fixture f({"echo hello"});
        SessionOptions o = f.options();
        o.env["NO_COLOR"] = "1";
        PtySession s(o);
        ASSERT_TRUE(harness::at_prompt(s));
        const std::size_t from = s.output().size();
        s.send("echo h");
        ASSERT_TRUE(s.wait_for_output("\x1b[2mello", 5000, from)) << s.dump();
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(s.row(kFirstRow), "> echo hello");
        for (int c = 0; c < 12; ++c) EXPECT_EQ(s.cell(kFirstRow, c).fg, -1) << c;
    }
}
