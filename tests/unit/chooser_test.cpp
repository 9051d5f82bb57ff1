// The list chooser's geometry and navigation, and the window layer's text fitting, without a
// terminal.
#include "editor/chooser.h"

#include <gtest/gtest.h>

#include "base/globals.h"
#include "terminal/window.h"

namespace {

// Checks the arithmetic behind the list chooser with plain values in and out. list_geometry turns
// screen size, longest item and item count into a window, or into nothing when none fits. ListNav
// holds the first visible item (top) and the cursor's row in the window, and the selected item is
// their sum; its moves change these and report how much must be repainted. bound turns a key into
// an action, and navigate carries that action out on a ListNav. The wm_ functions measure and fit
// text in columns.
TEST(ListGeometry, CentredAndBounded) {
    struct Case {
        int cols, rows, longest, n;
        int x, y, width, height;
    } cases[] = {
        {80, 25, 20, 5, 30, 10, 20, 5},   // columns 30..49, rows 10..14
        {80, 25, 20, 30, 30, 1, 20, 23},  // 23 rows visible
        {80, 25, 200, 3, 1, 11, 78, 3},   // an item wider than the screen: cut at the frame
        {80, 4, 10, 10, 35, 1, 10, 2},    // the smallest screen that still gets a window
        {80, 25, 0, 1, 39, 12, 1, 1},     // an empty item still gets a column
    };
    for (const Case& c : cases) {
        // The frame costs two rows and two columns, and what is left over is split evenly,
        // rounding down: 80 columns less 20 put x at 30, and an empty item, one column wide, gives
        // 79 / 2 = 39.
        const auto g = list_geometry(c.cols, c.rows, c.longest, c.n);
        ASSERT_TRUE(g) << c.cols << "x" << c.rows;
        EXPECT_EQ(g->x, c.x);
        EXPECT_EQ(g->y, c.y);
        EXPECT_EQ(g->width, c.width);
        EXPECT_EQ(g->height, c.height);
    }
    EXPECT_FALSE(list_geometry(80, 3, 10, 5));  // 3 rows or fewer: no window
    EXPECT_FALSE(list_geometry(2, 25, 10, 5));  // no room for a frame
    EXPECT_FALSE(list_geometry(80, 25, 10, 0));
}

// Thirty items in 23 rows: the last full page begins at item 7, so top runs from 0 to 7 and row
// from 0 to 22.
ListNav thirty() {
    ListNav nav;
    nav.n = 30;
    nav.height = 23;
    return nav;
}

TEST(ListNav, ModeOneStartsOnTheLastItem) {
    ListNav nav = thirty();
    nav.start_at_end();
    EXPECT_EQ(nav.top, 7);
    EXPECT_EQ(nav.row, 22);
    EXPECT_EQ(nav.selected(), 29);
}

TEST(ListNav, KeysWrapOrStop) {
    using R = ListNav::Redraw;
    struct Case {
        const char* what;
        int top, row;  // before
        // Lambdas without captures convert to this plain pointer, so each case can carry its own
        // call and arguments.
        ListNav::Move (*key)(ListNav&);
        int new_top, new_row;  // after
        R redraw;
    } cases[] = {
        {"PgUp from the last", 7, 22, [](ListNav& n) { return n.page_up(); }, 0, 0, R::page},
        {"PgDn from the first", 0, 0, [](ListNav& n) { return n.page_down(); }, 7, 22, R::page},
        {"PgUp row 5 top 3", 3, 5, [](ListNav& n) { return n.page_up(); }, 0, 0, R::page},
        {"PgUp on the first", 0, 0, [](ListNav& n) { return n.page_up(); }, 0, 0, R::none},
        {"Down on the last wraps", 7, 22, [](ListNav& n) { return n.down(true); }, 0, 0, R::page},
        {"Ctrl-N on the last", 7, 22, [](ListNav& n) { return n.down(false); }, 7, 22, R::none},
        {"Up on the first wraps", 0, 0, [](ListNav& n) { return n.up(true); }, 7, 22, R::page},
        {"Ctrl-P on the first", 0, 0, [](ListNav& n) { return n.up(false); }, 0, 0, R::none},
        {"Down on the bottom row scrolls", 0, 22, [](ListNav& n) { return n.down(true); }, 1, 22,
         R::scroll_up},
        {"Up on the top row inserts", 4, 0, [](ListNav& n) { return n.up(true); }, 3, 0, R::insert_top},
        {"Down inside the page", 0, 3, [](ListNav& n) { return n.down(true); }, 0, 4, R::rows},
        {"Home", 5, 5, [](ListNav& n) { return n.home(); }, 0, 0, R::page},
        {"End", 0, 5, [](ListNav& n) { return n.end(); }, 7, 22, R::page},
        {"End on the last", 7, 22, [](ListNav& n) { return n.end(); }, 7, 22, R::none},
        {"jump into view", 0, 0, [](ListNav& n) { return n.jump(10); }, 0, 10, R::rows},
        {"jump off the page centres", 0, 0, [](ListNav& n) { return n.jump(27); }, 7, 20, R::page},
    };
    // In the last case, centring item 27 would put top at 16, but the last full page begins at 7,
    // so the item ends up in row 20.
    for (const Case& c : cases) {
        ListNav nav = thirty();
        nav.top = c.top;
        nav.row = c.row;
        const ListNav::Move m = c.key(nav);
        EXPECT_EQ(nav.top, c.new_top) << c.what;
        EXPECT_EQ(nav.row, c.new_row) << c.what;
        EXPECT_EQ(m.redraw, c.redraw) << c.what;
    }
}

TEST(ListNav, OneItemNeverMoves) {
    ListNav nav;
    // The plus turns each lambda into a function pointer; without it the four have different types
    // and the list would have no common one.
    for (auto key : {+[](ListNav& n) { return n.up(true); }, +[](ListNav& n) { return n.down(true); },
                     +[](ListNav& n) { return n.page_up(); }, +[](ListNav& n) { return n.end(); }}) {
        // Wrapping a single item lands on the item itself, so there is nothing to repaint.
        EXPECT_EQ(key(nav).redraw, ListNav::Redraw::none);
        EXPECT_EQ(nav.selected(), 0);
    }
}

TEST(ListNav, RefitKeepsTheSelectionInView) {
    ListNav nav = thirty();
    nav.start_at_end();
    // Five rows need top at 25 to keep item 29 in view, in row 4.
    nav.refit(5);  // the terminal shrank
    EXPECT_EQ(nav.selected(), 29);
    EXPECT_EQ(nav.row, 4);
    // Staying at top 25 would leave most of the 23 rows blank, so top goes back to 7 and item 29
    // to row 22.
    nav.refit(23);
    EXPECT_EQ(nav.selected(), 29);
    EXPECT_EQ(nav.top, 7);
}

TEST(ListKeys, TheSharedKeysOfEveryList) {
    // Each key from the first item (0) or the last (29) of a list of thirty shown 23 at a time:
    // the item it selects, or -1 where it is not a move.
    struct Case {
        const char* name;
        Key key;
        int from;
        std::optional<ListAction> action;
        int selected;
    } cases[] = {
        {"Up wraps", named(KeyCode::Up), 0, ListAction::up, 29},
        {"Ctrl-P does not", ctrl('p'), 0, ListAction::previous, 0},
        {"Down wraps", named(KeyCode::Down), 29, ListAction::down, 0},
        {"Ctrl-N does not", ctrl('n'), 29, ListAction::next, 29},
        {"PgUp", named(KeyCode::PgUp), 29, ListAction::page_up, 0},
        {"Alt-V pages up", alt('v'), 29, ListAction::page_up, 0},
        {"PgDn", named(KeyCode::PgDn), 0, ListAction::page_down, 29},
        {"Ctrl-V pages down", ctrl('v'), 0, ListAction::page_down, 29},
        {"Home", named(KeyCode::Home), 29, ListAction::first, 0},
        {"End", named(KeyCode::End), 0, ListAction::last, 29},
        {"Enter chooses", named(KeyCode::Enter), 0, ListAction::choose, -1},
        {"Esc cancels", named(KeyCode::Escape), 0, ListAction::cancel, -1},
        {"Ctrl-C cancels", ctrl('c'), 0, ListAction::cancel, -1},
        // Not the list's: text, and keys near the bound ones.
        {"a letter", text_key('H'), 0, std::nullopt, -1},
        {"Shift-Tab", named(KeyCode::Tab, Mods::Shift), 0, std::nullopt, -1},
        {"Tab (the chooser's own)", named(KeyCode::Tab), 0, std::nullopt, -1},
        {"Alt-Up", named(KeyCode::Up, Mods::Alt), 0, std::nullopt, -1},
        {"Ctrl-PgUp", named(KeyCode::PgUp, Mods::Ctrl), 29, std::nullopt, -1},
        {"Alt-Q", alt('q'), 0, std::nullopt, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ListAction> action = bound(kListKeys, c.key);
        EXPECT_EQ(action, c.action);
        if (!action) continue;
        ListNav nav = thirty();
        if (c.from == 29) nav.start_at_end();
        const std::optional<ListNav::Move> move = navigate(nav, *action);
        // Choose and cancel are actions but not moves, so navigate returns nothing for them and
        // leaves them to its caller.
        EXPECT_EQ(move.has_value(), c.selected >= 0);
        if (move) {
            EXPECT_EQ(nav.selected(), c.selected);
        }
    }
}

TEST(WindowText, FitsUtf8AndWideCharactersToTheColumn) {
    EXPECT_EQ(wm_text_width("abc"), 3);
    EXPECT_EQ(wm_text_width("\xc3\xa9t\xc3\xa9"), 3);         // été
    EXPECT_EQ(wm_text_width("\xe6\x97\xa5\xe6\x9c\xac"), 4);  // 日本
    // Six columns: the "a", the question mark and the four characters "[31m".
    EXPECT_EQ(wm_text_width("a\x1b[31m"), 6);                 // ESC shows as ?
    EXPECT_EQ(wm_fit("abc", 5), "abc  ");
    EXPECT_EQ(wm_fit("abcdef", 4), "abcd");
    EXPECT_EQ(wm_fit("\xe6\x97\xa5\xe6\x9c\xac", 3), "\xe6\x97\xa5 ");  // no half character
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    EXPECT_EQ(wm_fit("a\x1b"
                     "b",
                     3),
              "a?b");
    // A byte that is not UTF-8 shows as one question mark and is padded like other text.
    EXPECT_EQ(wm_fit("\xff", 2), "? ");
}

}  // namespace
