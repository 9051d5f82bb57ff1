// The list chooser window (shared by the history popup and the directory finder), and the
// list-window pieces the completion popup builds on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/history.h"
#include "terminal/key.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"
#include "terminal/window.h"

inline constexpr int kListAttr = 0x1F;    // frame and list: bright white on blue
inline constexpr int kSelectAttr = 0x30;  // the selected row: black on cyan
inline constexpr int kMaxWindows = 5;     // the window manager's limit

// Which item a list opens on.
enum class ListStart { first, last };

// Index of the chosen item, or -1 when cancelled or the screen has 3 rows or fewer.
// `alternate` is the session's knowledge of the terminal's alternate screen (learnt here when
// not yet known); `widths` measures and gives the widths the terminal draws (none: the table's).
int choose_from_list(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& list,
                     ListStart start, TerminalWidths* widths = nullptr);
// On a terminal without cursor addressing (TERM=dumb), where no window can be drawn: the items
// as a numbered list on lines of their own (at most kNumberedListMax, from the start or the
// end), and the number read as a line. The index chosen, or -1 for anything but a listed
// number. Leaves the cursor at the start of a fresh row.
inline constexpr int kNumberedListMax = 100;
int choose_by_number(Keyboard& keyboard, const std::vector<std::string>& list, ListStart start);

// The history entry chosen for the editor's line, or none.
std::optional<std::string> popup_history(Keyboard& keyboard, AlternateScreen& alternate,
                                         const History& history, const std::string& line, int pos,
                                         TerminalWidths* widths = nullptr);

// Where a list window of n items, the widest `longest` columns, goes on a screen of cols x rows:
// the interior's top left corner and size, centred. None when the screen has 3 rows or fewer
// or is too narrow for a frame around one column.
struct ListGeometry {
    int x = 0, y = 0, width = 1, height = 1;
};
std::optional<ListGeometry> list_geometry(int cols, int rows, int longest, int n);

// The selection in a list of n items shown `height` rows at a time: item top + row is selected.
struct ListNav {
    enum class Redraw {
        none,        // nothing moved
        rows,        // the old and the new selected row
        page,        // every row (top changed)
        scroll_up,   // the interior scrolled up one row; old row now at height - 2
        insert_top,  // a blank row was inserted at row 0; old row now at 1
    };
    struct Move {
        Redraw redraw = Redraw::none;
        int old_row = 0;
    };

    int n = 1;
    int height = 1;
    int top = 0;
    int row = 0;

    int selected() const { return top + row; }
    bool on_first() const { return selected() == 0; }
    bool on_last() const { return selected() == n - 1; }
    void start_at_end();   // the last item selected, the list scrolled to its end
    Move up(bool wrap);    // Up wraps to the last item, Ctrl-P does not
    Move down(bool wrap);  // Down wraps to the first item, Ctrl-N does not
    Move page_up();
    Move page_down();
    Move home();
    Move end();
    Move jump(int index);        // select any item; centred when it was off the page
    void refit(int new_height);  // the window got a new height: keep the selection in view
};

// What a key does in every list window: the shared navigation keys, choosing and cancelling.
enum class ListAction {
    up,        // wraps to the last item
    down,      // wraps to the first item
    previous,  // as up, without wrapping
    next,      // as down, without wrapping
    page_up,
    page_down,
    first,
    last,
    choose,
    cancel,
};
inline constexpr Binding<ListAction> kListKeys[] = {
    {named(KeyCode::Up), ListAction::up},
    {named(KeyCode::Down), ListAction::down},
    {ctrl('p'), ListAction::previous},
    {ctrl('n'), ListAction::next},
    {named(KeyCode::PgUp), ListAction::page_up},
    {alt('v'), ListAction::page_up},
    {named(KeyCode::PgDn), ListAction::page_down},
    {ctrl('v'), ListAction::page_down},
    {named(KeyCode::Home), ListAction::first},
    {named(KeyCode::End), ListAction::last},
    {named(KeyCode::Enter), ListAction::choose},
    {named(KeyCode::Escape), ListAction::cancel},
    {ctrl('c'), ListAction::cancel},
};

// The move a navigation action makes; nothing for choose and cancel.
std::optional<ListNav::Move> navigate(ListNav& nav, ListAction action);

// The label on a list window's frame: the selected item's position and the count ("12/66"),
// when not every item fits; "" when all do.
std::string list_label(int selected, int n, int height);

// A framed list window showing `items`, centred on the screen, with the ListNav's selection
// highlighted. An item too wide for it is shortened in its middle (wm_shorten). Closes (and
// the main screen comes back) when it goes out of scope.
class ListWindow {
public:
    ListWindow(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& items,
               int border, TerminalWidths* widths = nullptr);
    ~ListWindow();
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

    // Opens on the first item or the last. False when the screen is too small: nothing is
    // drawn.
    bool open(ListStart start);
    // After the terminal was resized: centred again for the new size. False (and closed) when
    // the screen became too small.
    bool relayout();
    void show(ListNav::Move move);  // redraws what a move changed
    void draw_page();
    // The text cursor at column `x` - 1 of the selected row; hidden for x <= 0.
    void place_cursor(int x);
    void close();
    // The next key for the window. A resize lays it out again and is not returned; nothing
    // when the input ended or the screen became too small (the window is then closed).
    std::optional<Key> next_key();

    // What a key the list itself does not bind did.
    enum class Answer { keep_going, choose, cancel };
    // The key loop every list shares, reading kListKeys: the navigation keys move the
    // selection (and `moved` is called after each move that changed it), Enter chooses, Esc
    // and Ctrl-C cancel, the end of input cancels; any other key goes to `other`. Returns the
    // index chosen or -1, with the window closed.
    int run(const std::function<void()>& moved, const std::function<Answer(const Key&)>& other);

    ListNav nav;

private:
    void draw_row(int r, bool selected);
    void update_label();
    const unicode::WidthOverrides* overrides() const { return widths_ ? widths_->overrides() : nullptr; }

    Keyboard& keyboard_;
    AlternateScreen& alternate_;
    const std::vector<std::string>& items_;
    TerminalWidths* widths_;
    std::optional<WindowManager> windows_;  // while open
    int border_;
    int longest_ = 1;
    int win_ = 0;
    int width_ = 1;
    int cursor_x_ = 0;
    bool open_ = false;
};
