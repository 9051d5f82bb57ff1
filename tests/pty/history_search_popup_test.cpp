// The Ctrl-R search popup in a real terminal: what it lists, how typing narrows it, the keys
// that move, choose and cancel, and the line it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

// Palette numbers compared with a cell's background: cyan marks the selected entry, blue is the
// popup's own background.
constexpr int kCyan = 6;
constexpr int kBlue = 4;
// The vertical frame line takes three bytes in UTF-8 but one cell on the screen, so byte offsets
// in row() and cell columns differ; popup() uses each where it belongs.
const std::string kFrame = "\u2502";
const std::string CtrlR = keys::ctrl('r');

// The prompt reads the same as the mark before the popup's query, so popup() looks for the frame
// line followed by "> " to tell the two apart.
SessionOptions options() { return harness::with_prompt("> "); }

// A session whose history holds `entries`, oldest first (each run through /bin/sh's ":").
void fill_history(PtySession& s, const std::vector<std::string>& entries) {
    for (const std::string& e : entries) ASSERT_TRUE(harness::next_line(s, e + "\r"));
}

// What the popup shows: the query (the query row's text after "> "), the listed entries, and
// which of them is selected (-1: none).
struct Popup {
    bool open = false;
    std::string query;
    std::vector<std::string> items;
    int selected = -1;
    // Screen position of the query row and of the first cell right of the left frame line; both
    // stay -1 until found.
    int query_row = -1, first_col = -1;
};

// Reads the popup off the present screen without waiting. Without the alternate screen or a query
// row the result keeps open == false, so callers that poll simply try again.
Popup popup(const PtySession& s) {
    Popup p;
    if (!s.alt_screen()) return p;
    for (int r = 0; r < 25 && p.query_row < 0; ++r)
        if (s.row(r).find(kFrame + "> ") != std::string::npos) p.query_row = r;
    if (p.query_row < 0) return p;
    // Counts cells rather than searching the row's text, since the result is used as a column for
    // cell() and compared with the cursor.
    for (int c = 0; c < 80 && p.first_col < 0; ++c)
        if (s.cell(p.query_row, c).text == kFrame) p.first_col = c + 1;
    // The text between the first and the last frame line of a row, without the blanks that pad it:
    // ": ls -l" followed by spaces gives ": ls -l".
    auto interior = [&](int r) {
        std::string text = s.row(r).substr(s.row(r).find(kFrame) + kFrame.size());
        text = text.substr(0, text.rfind(kFrame));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    p.open = true;
    // The query runs from after "> " up to the cursor, which stands behind its last character.
    p.query = "?cursor off the query row";
    // With the cursor elsewhere, as in the middle of a redraw, the placeholder text stays and
    // matches no query the tests expect. Reading cells up to the cursor keeps a typed blank at the
    // end, so "MAKE " differs from "MAKE".
    if (s.cursor().row == p.query_row) {
        p.query.clear();
        for (int c = p.first_col + 2; c < s.cursor().col; ++c) p.query += s.cell(p.query_row, c).text;
    }
    // The list ends at the first row without a vertical frame line. Blank rows inside the frame
    // add no item.
    for (int r = p.query_row + 1; r < 25 && s.row(r).find(kFrame) != std::string::npos; ++r) {
        const std::string item = interior(r);
        // Taken before the push, so the size is the index this row's item is about to get. A
        // highlighted blank row in an empty list gives 0, not -1, and so fails a check for no
        // selection.
        if (s.cell(r, p.first_col).bg == kCyan) p.selected = static_cast<int>(p.items.size());
        if (!item.empty()) p.items.push_back(item);
    }
    return p;
}

// Waits until the popup shows `query`, lists `items` and has the item `selected` highlighted.
::testing::AssertionResult shows(PtySession& s, const std::string& query,
                                 const std::vector<std::string>& items, int selected = 0) {
    // Declared outside the lambda so that a failure can report the last state seen.
    Popup p;
    const bool ok = s.wait_until(
        [&] {
            p = popup(s);
            // All four are compared in one reading of the screen, so a half-drawn popup does not
            // pass.
            return p.open && p.query == query && p.items == items && p.selected == selected;
        },
        3000);
    if (ok) return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure()
               << "want query \"" << query << "\", " << items.size() << " items, selected " << selected
               << "; got query \"" << p.query << "\", selected " << p.selected << ", items:";
    for (const std::string& i : p.items) out << " [" << i << "]";
    return out << "\n" << s.dump();
}

// Oldest first. ": ls -l" stands twice and must be listed once, at its newest place; "Make" and
// "make" test the folding of case.
const std::vector<std::string> kHistory = {": make all", ": ls -l", ": Make test", ": ls -l"};

TEST(HistorySearchPopup, NewestFirstEachOnceFilteredAsTyped) {
    PtySession s(options());
    fill_history(s, kHistory);
    s.send(CtrlR);
    ASSERT_TRUE(shows(s, "", {": ls -l", ": Make test", ": make all"}));
    // The frame and list as the history popup draws them; the cursor at the query's end.
    EXPECT_EQ(s.cell(popup(s).query_row, popup(s).first_col).bg, kBlue);
    EXPECT_TRUE(s.cursor().visible);
    EXPECT_EQ(s.cursor().row, popup(s).query_row);
    // The query is empty, so the cursor stands right after the two cells of "> ".
    EXPECT_EQ(s.cursor().col, popup(s).first_col + 2);
    // Letters fold both ways; each key narrows the list.
    s.send("MA");
    ASSERT_TRUE(shows(s, "MA", {": Make test", ": make all"}));
    s.send("KE T");
    ASSERT_TRUE(shows(s, "MAKE T", {": Make test"}));
    s.send(keys::Backspace);
    // The blank left at the end is part of the filter; "make all" and "Make test" both hold "make
    // ".
    ASSERT_TRUE(shows(s, "MAKE ", {": Make test", ": make all"}));
    s.send(std::string(keys::Backspace) + keys::Backspace + keys::Backspace + keys::Backspace +
           keys::Backspace);
    ASSERT_TRUE(shows(s, "", {": ls -l", ": Make test", ": make all"}));
    s.send(keys::Backspace);  // on an empty query: nothing
    s.send("-");
    ASSERT_TRUE(shows(s, "-", {": ls -l"}));
    s.send(keys::Esc);
}

TEST(HistorySearchPopup, EnterPutsTheChosenLineInTheEditorWithoutRunningIt) {
    PtySession s(options());
    fill_history(s, kHistory);
    // Kept from before the popup, since the editor's line must come back on this same row.
    const int row = s.cursor().row;
    s.send("typed" + CtrlR + "make");
    ASSERT_TRUE(shows(s, "typedmake", {}, -1));  // the text before the cursor came first
    s.send(std::string(keys::Esc));
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); }));
    // Home leaves no text before the cursor, so the query starts empty although "typed" is still
    // in the line. Enter must then replace that text as well.
    s.send(std::string(keys::Home) + CtrlR + "make");
    ASSERT_TRUE(shows(s, "make", {": Make test", ": make all"}));
    s.send(keys::Down);
    ASSERT_TRUE(shows(s, "make", {": Make test", ": make all"}, 1));
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    EXPECT_TRUE(s.wait_until([&] {
        // Column 12 is the end of the line: 2 cells of prompt and 10 of ": make all".
        return s.row(row) == "> : make all" && s.cursor().row == row && s.cursor().col == 12;
    })) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    EXPECT_EQ(s.row(row + 1), "");  // nothing ran
    EXPECT_TRUE(harness::reading_line(s));
    s.send("!");
    EXPECT_TRUE(s.wait_for("> : make all!")) << s.dump();
}

TEST(HistorySearchPopup, EscAndCtrlCCancelAndLeaveTheLine) {
    for (const std::string& key : {std::string(keys::Esc), keys::ctrl('c')}) {
        SCOPED_TRACE(key == keys::Esc ? "Esc" : "Ctrl-C");
        PtySession s(options());
        fill_history(s, kHistory);
        // Left puts the cursor between b and c, so the query opens with "ab" and a restored cursor
        // can be told from one at the line's end.
        s.send(std::string("abc") + keys::Left);
        ASSERT_TRUE(harness::handled(s));
        ASSERT_TRUE(harness::shows_line(s, -1, "ab^c"));
        // Taken once the keys are handled, so the comparison after the cancel starts from a
        // settled screen.
        const std::string before = s.screen();
        const auto cursor = s.cursor();
        s.send(CtrlR + "ls");
        ASSERT_TRUE(shows(s, "abls", {}, -1));
        s.send(key);
        ASSERT_TRUE(harness::handled(s));
        EXPECT_FALSE(s.alt_screen());
        EXPECT_EQ(s.screen(), before);
        EXPECT_EQ(s.cursor().row, cursor.row);
        EXPECT_EQ(s.cursor().col, cursor.col);
        s.send("X\r");  // the line is still "abc", the cursor before the c
        EXPECT_TRUE(s.wait_for("abXc")) << s.dump();
    }
}

TEST(HistorySearchPopup, TheTextBeforeTheCursorIsTheFirstFilter) {
    PtySession s(options());
    fill_history(s, kHistory);
    const int row = s.cursor().row;
    // Home and four times Right put the cursor just after ": LS". The rest must stay out of the
    // query: no entry holds "extra".
    s.send(std::string(": LS -l extra") + keys::Home + keys::Right + keys::Right + keys::Right + keys::Right);
    s.send(CtrlR);
    ASSERT_TRUE(shows(s, ": LS", {": ls -l"}));
    // Three characters go from ": LS", leaving ":", which every entry holds.
    s.send(std::string(keys::Backspace) + keys::Backspace + keys::Backspace);
    ASSERT_TRUE(shows(s, ":", {": ls -l", ": Make test", ": make all"}));
    s.send(keys::Enter);  // the whole line is replaced, not only the part before the cursor
    EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen() && s.row(row) == "> : ls -l"; })) << s.dump();
}

TEST(HistorySearchPopup, NoMatchListsNothingAndEnterRings) {
    PtySession s(options());
    fill_history(s, kHistory);
    s.send(CtrlR + "zq");
    ASSERT_TRUE(shows(s, "zq", {}, -1));
    // With nothing selected, Enter rings and leaves the popup open.
    s.send(std::string(keys::Enter) + keys::Down + keys::End);
    EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
    EXPECT_TRUE(s.alt_screen());
    s.send(std::string(keys::Backspace) + keys::Backspace);
    // The same popup goes on: with the query empty again the full list is back, its newest entry
    // selected.
    ASSERT_TRUE(shows(s, "", {": ls -l", ": Make test", ": make all"}));
    s.send(keys::Esc);
    EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen(); }));
}

TEST(HistorySearchPopup, MovingKeys) {
    PtySession s(options());
    std::vector<std::string> entries;
    // Two digits in every name make "e1" match e10 to e19 and not e01.
    for (int i = 1; i <= 30; ++i) entries.push_back((i < 10 ? ": e0" : ": e") + std::to_string(i));
    fill_history(s, entries);
    s.send(CtrlR);
    // 25 rows: the query row and 22 entries inside the frame.
    std::vector<std::string> page;
    // From e30 down to e09, 22 entries; the eight older ones start out of view.
    for (int i = 30; i > 8; --i) page.push_back((i < 10 ? ": e0" : ": e") + std::to_string(i));
    ASSERT_TRUE(shows(s, "", page, 0));
    // Gives the selected text, not its index: the index counts visible rows and means another
    // entry once the list has scrolled. The upper bound covers a highlighted row that added no
    // item.
    auto selected_item = [&] {
        const Popup p = popup(s);
        return p.selected >= 0 && p.selected < static_cast<int>(p.items.size())
                   ? p.items[static_cast<std::size_t>(p.selected)]
                   : std::string();
    };
    // The moves build on one another, each starting where the last one ended; the first starts at
    // e30. Reordering them changes what each should reach.
    const struct Move {
        const char* name;
        std::string key;
        const char* want;
    } moves[] = {
        {"Down", keys::Down, ": e29"},       {"Ctrl-R again: the next older", CtrlR, ": e28"},
        {"Up", keys::Up, ": e29"},           {"End", keys::End, ": e01"},
        {"Down wraps", keys::Down, ": e30"}, {"Up wraps", keys::Up, ": e01"},
        {"Home", keys::Home, ": e30"},       {"PgDn", keys::PgDn, ": e01"},
        {"PgUp", keys::PgUp, ": e30"},
    };
    for (const Move& m : moves) {
        s.send(m.key);
        EXPECT_TRUE(s.wait_until([&] { return selected_item() == m.want; })) << m.name << "\n" << s.dump();
    }
    s.send("e1");
    // Narrowing the list puts the selection on its newest match, e19, at index 0.
    ASSERT_TRUE(shows(
        s, "e1", {": e19", ": e18", ": e17", ": e16", ": e15", ": e14", ": e13", ": e12", ": e11", ": e10"}));
    s.send(keys::End);
    EXPECT_TRUE(
        shows(s, "e1",
              {": e19", ": e18", ": e17", ": e16", ": e15", ": e14", ": e13", ": e12", ": e11", ": e10"}, 9));
    s.send(keys::Esc);
}

TEST(HistorySearchPopup, NothingToSearchOpensNothing) {
    PtySession s(options());
    ASSERT_TRUE(harness::at_prompt(s));
    // Compared again after the keys, since alt_screen() tells only the present state.
    const int windows = s.alt_screens();
    s.send("ab" + CtrlR + "c");
    ASSERT_TRUE(harness::handled(s));
    // The "c" sent after Ctrl-R lands in the line, so the keys still go to the editor.
    EXPECT_TRUE(harness::shows_line(s, 1, "abc^"));
    EXPECT_EQ(s.alt_screens(), windows);
    EXPECT_EQ(s.bells(), 0);
}

}  // namespace
