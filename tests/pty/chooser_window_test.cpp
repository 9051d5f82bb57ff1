// The list chooser through the history popup (Alt-H) in a real terminal: geometry, colours,
// keys, and the screen coming back exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

constexpr int kBlue = 4;
constexpr int kCyan = 6;

// A session whose history holds `entries` (each run once through /bin/sh's ":" so nothing prints).
void fill_history(PtySession& s, const std::vector<std::string>& entries) {
    for (const std::string& e : entries) ASSERT_TRUE(harness::next_line(s, e + "\r"));
}

// The prompt of a session still in the directory it started in.
std::string prompt_of(const PtySession& s) { return "[" + s.dir() + "]"; }

TEST(HistoryPopup, FiveItemsAreCentredAndTheScreenComesBack) {
    PtySession s;
    // Five entries of exactly 20 characters.
    fill_history(s, {": aaaaaaaaaaaaaaaaa1", ": aaaaaaaaaaaaaaaaa2", ": aaaaaaaaaaaaaaaaa3",
                     ": aaaaaaaaaaaaaaaaa4", ": aaaaaaaaaaaaaaaaa5"});
    const std::string before = s.screen();
    const auto cursor_before = s.cursor();
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && s.row(14).find("aaa5") != std::string::npos; }))
        << s.dump();
    // Interior columns 30..49, rows 10..14; the frame around it.
    for (int r = 10; r <= 14; ++r) {
        EXPECT_EQ(s.row(r).substr(29), "\u2502: aaaaaaaaaaaaaaaaa" + std::to_string(r - 9) + "\u2502") << r;
    }
    EXPECT_EQ(s.cell(9, 29).text, "\u250C");
    EXPECT_EQ(s.cell(15, 50).text, "\u2518");
    // Mode 1: the newest entry, on the last row, is selected; the others are white on blue.
    EXPECT_EQ(s.cell(14, 30).bg, kCyan);
    EXPECT_EQ(s.cell(13, 30).bg, kBlue);
    EXPECT_EQ(s.cell(9, 29).bg, kBlue);
    EXPECT_FALSE(s.cursor().visible);
    // Letters do nothing; Up moves the highlight.
    s.send("x");
    s.send(keys::Up);
    ASSERT_TRUE(s.wait_until([&] { return s.cell(13, 30).bg == kCyan; })) << s.dump();
    EXPECT_EQ(s.cell(14, 30).bg, kBlue);
    s.send(keys::Esc);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(s.cursor().row, cursor_before.row);
    EXPECT_EQ(s.cursor().col, cursor_before.col);
    EXPECT_TRUE(s.cursor().visible);
}

TEST(HistoryPopup, PrefixFiltersOneMatchNeedsNoWindowNoMatchRings) {
    PtySession s;
    fill_history(s, {": dir", ": cd x", ": dir /w"});
    // ": d" matches ": dir" and ": dir /w": the window lists both, the newest selected.
    const int row = s.cursor().row;
    s.send(": d");
    s.send(keys::alt('h'));
    ASSERT_TRUE(harness::handled(s));
    ASSERT_TRUE(s.alt_screen()) << s.dump();
    int listed = 0;
    for (int r = 0; r < 25; ++r) {
        if (s.row(r).find(": cd x") != std::string::npos) ADD_FAILURE() << "cd x listed";
        if (s.row(r).find(": dir") != std::string::npos) ++listed;
    }
    EXPECT_EQ(listed, 2);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    EXPECT_TRUE(harness::shows_line(s, row, ": dir /w^", prompt_of(s)));
    // ": dir /" has one match: it comes back at once.
    s.send(keys::Esc);
    ASSERT_TRUE(harness::shows_line(s, row, "^", prompt_of(s)));  // a lone Esc, not Alt with the next key
    const int windows = s.alt_screens();
    s.send(": dir /");
    s.send(keys::alt('h'));
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.alt_screens(), windows);
    EXPECT_TRUE(harness::shows_line(s, row, ": dir /w^", prompt_of(s)));
    // No match: the bell, and all three are offered.
    s.send(keys::Esc);
    ASSERT_TRUE(harness::shows_line(s, row, "^", prompt_of(s)));
    s.send("xyz");
    const int bells = s.bells();
    s.send(keys::alt('h'));
    ASSERT_TRUE(harness::handled(s));
    ASSERT_TRUE(s.alt_screen()) << s.dump();
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_NE(s.screen().find(": cd x"), std::string::npos);
    s.send(keys::Tab);  // Tab cancels
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    EXPECT_TRUE(harness::shows_line(s, row, "xyz^", prompt_of(s)));
}

TEST(HistoryPopup, PageEndAndWrapKeys) {
    PtySession s;
    std::vector<std::string> entries;
    for (int i = 1; i <= 30; ++i) entries.push_back((i < 10 ? ": e0" : ": e") + std::to_string(i));
    fill_history(s, entries);
    s.send(keys::alt('h'));
    // Thirty items show 23 rows (1 to 23); the newest, on the last row, is selected.
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && s.row(23).find(": e30") != std::string::npos; }))
        << s.dump();
    int col = -1;
    for (int c = 0; c < 80 && col < 0; ++c)
        if (s.cell(23, c).text == ":" && s.cell(23, c + 2).text == "e") col = c;
    ASSERT_GT(col, 0) << s.dump();
    auto selected = [&] {
        for (int r = 1; r < 24; ++r)
            if (s.cell(r, col).bg == kCyan) {
                std::string t;
                for (int c = col; c < col + 5; ++c) t += s.cell(r, c).text;
                return std::to_string(r) + ":" + t;
            }
        return std::string("none");
    };
    struct Step {
        const char* what;
        std::string keys;
        const char* want;
    } steps[] = {
        {"Ctrl-N on the last does nothing", keys::ctrl('n'), "23:: e30"},
        {"Down on the last wraps to the first", keys::Down, "1:: e01"},
        {"Ctrl-P on the first does nothing", keys::ctrl('p'), "1:: e01"},
        {"PgDn past the end takes the last", keys::PgDn, "23:: e30"},
        {"PgUp past the start takes the first", keys::PgUp, "1:: e01"},
        {"End", keys::End, "23:: e30"},
        {"Home", keys::Home, "1:: e01"},
        {"Ctrl-V pages down", keys::ctrl('v'), "23:: e30"},
        {"Alt-V pages up", keys::alt('v'), "1:: e01"},
        {"Up on the first wraps to the last", keys::Up, "23:: e30"},
        {"Ctrl-P moves one", keys::ctrl('p'), "22:: e29"},
    };
    for (const Step& st : steps) {
        s.send(st.keys);
        EXPECT_TRUE(s.wait_until([&] { return selected() == st.want; }, 2000))
            << st.what << ": " << selected();
    }
    s.send(keys::ctrl('c'));  // cancels, like Esc and Tab
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.send("Z");
    EXPECT_TRUE(s.wait_until([&] { return s.screen().find("]Z") != std::string::npos; })) << s.dump();
}

TEST(HistoryPopup, ResizeRecentresAndTinyTerminalCancels) {
    PtySession s;
    fill_history(s, {": one", ": two", ": three"});
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    s.resize(11, 40);
    // Three rows centred on 11: interior rows 4..6, columns (40-7)/2 = 16.
    ASSERT_TRUE(s.wait_until([&] { return s.row(6).find(": three") != std::string::npos; })) << s.dump();
    EXPECT_EQ(s.cell(6, 16).text, ":");
    EXPECT_EQ(s.cell(3, 15).text, "\u250C");
    EXPECT_EQ(s.cell(6, 16).bg, kCyan);
    s.resize(3, 40);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.resize(25, 80);
    s.send(": ok\r");
    EXPECT_TRUE(s.wait_for(": ok")) << s.dump();
}

}  // namespace
