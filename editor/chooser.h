// The list chooser window (shared by the history popup and the directory finder), and the
// list-window pieces the completion popup builds on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/history.h"

inline constexpr int kListAttr = 0x1F;      // frame and list: bright white on blue
inline constexpr int kSelectAttr = 0x30;    // the selected row: black on cyan
inline constexpr int kMaxWindows = 5;       // the window manager's limit

// Index of the chosen item, or -1 when cancelled or the screen has 3 rows or fewer.
// mode 0 starts on the first item, mode 1 on the last.
int window(const std::vector<std::string>& list, int mode);
void wm_puts_ats(int win, int x, int y, std::string_view text, int width);
void setcurpos(int win, int x, int y);
// The history entry chosen for the editor's line, or none.
std::optional<std::string> popup_history(const History& history, const std::string& line, int pos);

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
    void start_at_end();            // the last item selected, the list scrolled to its end
    Move up(bool wrap);             // Up wraps to the last item, Ctrl-P does not
    Move down(bool wrap);           // Down wraps to the first item, Ctrl-N does not
    Move page_up();
    Move page_down();
    Move home();
    Move end();
    Move jump(int index);           // select any item; centred when it was off the page
    void refit(int new_height);     // the window got a new height: keep the selection in view
};

// Dispatch of one key code read inside a list window, as the line editor dispatches: the code 0
// announces a scan code; a code from 32 up is a scan code when one was announced, else typed
// text; codes 0..31 are control keys. An announced scan code below 32 (Shift-Tab, Alt-Q..Alt-P)
// has no binding in the lists and is dropped.
struct ListKey {
    enum class Kind { none, control, scan, text };
    Kind kind = Kind::none;
    int code = 0;
};
// The code 0 arrived: the next code is a scan code. Shared by every key loop of the editor.
extern bool virkey;

ListKey list_key(int code);   // reads and updates virkey

// The navigation keys both choosers share: Up and Down wrap, Ctrl-P and Ctrl-N do not; Home,
// End, PgUp and Alt-V, PgDn and Ctrl-V. Nothing for any other key.
std::optional<ListNav::Move> navigate(ListNav& nav, const ListKey& key);

// A framed list window showing `items`, centred on the screen, with the ListNav's selection
// highlighted. Closes (and the main screen comes back) when it goes out of scope.
class ListWindow {
public:
    ListWindow(const std::vector<std::string>& items, int border);
    ~ListWindow();
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

    // Opens on the first item (mode 0) or the last (mode 1). False when the screen is too
    // small: nothing is drawn.
    bool open(int mode);
    // After the terminal was resized: centred again for the new size. False (and closed) when
    // the screen became too small.
    bool relayout();
    void show(ListNav::Move move);  // redraws what a move changed
    void draw_page();
    // The text cursor at column `x` - 1 of the selected row (setcurpos); hidden for x <= 0.
    void place_cursor(int x);
    void close();
    // The next key for the window. A resize lays it out again and is not returned; nothing
    // when the input ended or the screen became too small (the window is then closed).
    std::optional<ListKey> next_key();

    ListNav nav;

private:
    void draw_row(int r, bool selected);
    void move_with_window();

    const std::vector<std::string>& items_;
    int border_;
    int longest_ = 1;
    int win_ = 0;
    int width_ = 1;
    int cursor_x_ = 0;
    bool open_ = false;
};

