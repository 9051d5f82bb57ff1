// The list chooser through the history popup (Alt-H) in a real terminal: geometry, colours,
// keys, and the screen coming back exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

constexpr int kBlue = 4;
constexpr int kCyan = 6;

// A session whose history holds `entries` (each run once through /bin/sh's ":" so nothing prints).
void fill_history(PtySession& s, const std::vector<std::string>& entries) {
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    for (const std::string& e : entries) {
        s.send(e + "\r");
        s.settle(80);
    }
    s.settle();
}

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
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.settle();
    EXPECT_EQ(s.screen(), before);
    EXPECT_EQ(s.cursor().row, cursor_before.row);
    EXPECT_EQ(s.cursor().col, cursor_before.col);
    EXPECT_TRUE(s.cursor().visible);
}

TEST(HistoryPopup, PrefixFiltersOneMatchNeedsNoWindowNoMatchRings) {
    PtySession s;
    fill_history(s, {": dir", ": cd x", ": dir /w"});
    // ": d" matches ": dir" and ": dir /w": the window lists both, the newest selected.
    s.send(": d");
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    s.settle();
    int listed = 0;
    for (int r = 0; r < 25; ++r) {
        if (s.row(r).find(": cd x") != std::string::npos) ADD_FAILURE() << "cd x listed";
        if (s.row(r).find(": dir") != std::string::npos) ++listed;
    }
    EXPECT_EQ(listed, 2);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.settle();
    EXPECT_NE(s.screen().find("]: dir /w"), std::string::npos) << s.dump();
    // ": dir /" has one match: it comes back at once.
    s.send(keys::Esc);
    s.settle();  // a lone Esc, not Alt with the next key
    s.send(": dir /");
    s.send(keys::alt('h'));
    s.settle();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_NE(s.screen().find("]: dir /w"), std::string::npos) << s.dump();
    // No match: the bell, and all three are offered.
    s.send(keys::Esc);
    s.settle();
    s.send("xyz");
    const int bells = s.bells();
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    s.settle();
    EXPECT_EQ(s.bells(), bells + 1);
    EXPECT_NE(s.screen().find(": cd x"), std::string::npos);
    s.send(keys::Tab);  // Tab cancels
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.settle();
    EXPECT_NE(s.screen().find("]xyz"), std::string::npos) << s.dump();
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
