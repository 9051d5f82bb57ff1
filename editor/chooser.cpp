// The list chooser: a framed, centred list with a highlighted selection, moved with the cursor
// keys; and the history popup built on it.
#include "editor/chooser.h"

#include <algorithm>
#include <new>

#include "editor/echo.h"
#include "editor/history.h"
#include "base/globals.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "base/util.h"
#include "terminal/window.h"

// --- geometry and navigation ------------------------------------------------------------

bool virkey = false;

std::optional<ListGeometry> list_geometry(int cols, int rows, int longest, int n) {
    if (rows <= 3 || cols < 3 || n < 1) return std::nullopt;
    ListGeometry g;
    g.width = std::clamp(longest, 1, cols - 2);
    g.height = std::min(n, rows - 2);
    g.x = (cols - g.width) / 2;
    g.y = (rows - g.height) / 2;
    return g;
}

void ListNav::start_at_end() {
    top = n - height;
    row = height - 1;
}

ListNav::Move ListNav::up(bool wrap) {
    if (row > 0) {
        --row;
        return {Redraw::rows, row + 1};
    }
    if (top > 0) {
        --top;
        return {Redraw::insert_top, 1};
    }
    if (wrap && n > 1) return end();
    return {};
}

ListNav::Move ListNav::down(bool wrap) {
    if (!on_last()) {
        if (row == height - 1) {
            ++top;
            return {Redraw::scroll_up, height - 2};
        }
        ++row;
        return {Redraw::rows, row - 1};
    }
    if (wrap && n > 1) return home();
    return {};
}

ListNav::Move ListNav::page_up() {
    if (on_first()) return {};
    top -= height;
    if (top < 0) top = row = 0;
    return {Redraw::page, row};
}

ListNav::Move ListNav::page_down() {
    if (on_last()) return {};
    top += height;
    if (top > n - height) {
        top = n - height;
        row = height - 1;
    }
    return {Redraw::page, row};
}

ListNav::Move ListNav::home() {
    if (on_first()) return {};
    top = row = 0;
    return {Redraw::page, row};
}

ListNav::Move ListNav::end() {
    if (on_last()) return {};
    start_at_end();
    return {Redraw::page, row};
}

ListNav::Move ListNav::jump(int index) {
    index = std::clamp(index, 0, n - 1);
    if (index >= top && index < top + height) {
        const int old = row;
        row = index - top;
        return {Redraw::rows, old};
    }
    top = std::max(index - height / 2, 0);
    while (top > 0 && top + height > n) --top;
    row = index - top;
    return {Redraw::page, row};
}

void ListNav::refit(int new_height) {
    const int sel = selected();
    height = std::clamp(new_height, 1, n);
    top = std::clamp(top, 0, n - height);
    if (sel < top) top = sel;
    if (sel >= top + height) top = sel - height + 1;
    row = sel - top;
}

ListKey list_key(int code) {
    if (code == 0) {
        virkey = true;
        return {};
    }
    if (code >= 32) {
        if (virkey) {
            virkey = false;
            return {ListKey::Kind::scan, code};
        }
        return {ListKey::Kind::text, code};
    }
    if (virkey) {  // an extended key with a scan code below 32: no binding here
        virkey = false;
        return {};
    }
    return {ListKey::Kind::control, code};
}

std::optional<ListNav::Move> navigate(ListNav& nav, const ListKey& key) {
    if (key.kind == ListKey::Kind::scan) {
        switch (key.code) {
        case 0x48: return nav.up(true);            // Up
        case 0x50: return nav.down(true);          // Down
        case 0x47: return nav.home();              // Home
        case 0x4F: return nav.end();               // End
        case 0x49: case 0x2F: return nav.page_up();  // PgUp, Alt-V
        case 0x51: return nav.page_down();         // PgDn
        default: return std::nullopt;
        }
    }
    if (key.kind == ListKey::Kind::control) {
        switch (key.code) {
        case 16: return nav.up(false);             // Ctrl-P
        case 14: return nav.down(false);           // Ctrl-N
        case 22: return nav.page_down();           // Ctrl-V
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// --- the window ---------------------------------------------------------------------------

void wm_puts_ats(int win, int x, int y, std::string_view text, int width) {
    if (width <= 0) return;
    wm_puts_at(win, x, y, wm_fit(text, width));
}

void setcurpos(int win, int x, int y) {
    if (x > 0) {
        wm_gotoxy(win, x - 1, y);
        wm_cursor(win);
    } else {
        wm_cursor(0);
    }
}

ListWindow::ListWindow(const std::vector<std::string>& items, int border)
    : items_(items), border_(border) {
    for (const std::string& s : items_) longest_ = std::max(longest_, wm_text_width(s));
    nav.n = static_cast<int>(items_.size());
}

ListWindow::~ListWindow() { close(); }

bool ListWindow::open(int mode) {
    if (items_.empty()) return false;
    v_init();
    const auto g = list_geometry(screen_cols(), screen_rows(), longest_, nav.n);
    if (!g) return false;
    wm_init(kMaxWindows);
    win_ = wm_create(g->x, g->y, g->x + g->width - 1, g->y + g->height - 1, border_, kListAttr, kListAttr);
    if (win_ == 0) return false;
    width_ = g->width;
    nav.height = g->height;
    nav.top = nav.row = 0;
    if (mode == 1) nav.start_at_end();
    open_ = true;
    wm_open(win_);
    draw_page();
    place_cursor(0);
    return true;
}

bool ListWindow::relayout() {
    if (!open_) return false;
    v_init();
    const auto g = list_geometry(screen_cols(), screen_rows(), longest_, nav.n);
    if (!g) {
        close();
        return false;
    }
    width_ = g->width;
    nav.refit(g->height);
    wm_relocate(win_, g->x, g->y, g->x + g->width - 1, g->y + g->height - 1);
    draw_page();
    place_cursor(cursor_x_);
    return true;
}

void ListWindow::draw_row(int r, bool selected) {
    const int index = nav.top + r;
    if (r < 0 || r >= nav.height || index < 0 || index >= nav.n) return;
    wm_attrib(win_, selected ? kSelectAttr : kListAttr);
    wm_puts_ats(win_, 0, r, items_[static_cast<std::size_t>(index)], width_);
    wm_attrib(win_, kListAttr);
}

void ListWindow::draw_page() {
    for (int r = 0; r < nav.height; ++r) draw_row(r, r == nav.row);
}

void ListWindow::show(ListNav::Move move) {
    switch (move.redraw) {
    case ListNav::Redraw::none:
        return;
    case ListNav::Redraw::rows:
        draw_row(move.old_row, false);
        draw_row(nav.row, true);
        break;
    case ListNav::Redraw::page:
        draw_page();
        break;
    case ListNav::Redraw::scroll_up:
        wm_scroll(win_, 1);
        draw_row(nav.height - 2, false);
        draw_row(nav.height - 1, true);
        break;
    case ListNav::Redraw::insert_top:
        wm_ins_line(win_, 0, 1);
        draw_row(1, false);
        draw_row(0, true);
        break;
    }
    place_cursor(cursor_x_);
}

void ListWindow::place_cursor(int x) {
    cursor_x_ = x;
    if (open_) setcurpos(win_, std::min(x, width_), nav.row);
}

std::optional<ListKey> ListWindow::next_key() {
    for (;;) {
        const int code = read_kbd(true);
        if (code == kKeyEof) return std::nullopt;
        if (code == kKeyPaste) {   // a list takes no text
            std::string dropped;
            kbd_take_paste(dropped);
            continue;
        }
        if (code != kKeyResize) return list_key(code);
        if (!relayout()) return std::nullopt;
    }
}

void ListWindow::close() {
    if (!open_) return;
    open_ = false;
    wm_close_all();
    wm_exit();
}

int window(const std::vector<std::string>& list, int mode) {
    if (list.empty()) return -1;
    // Without a terminal there is nobody to choose, and the input is text: the first entry.
    if (!terminal_is_tty()) return 0;
    ListWindow lw(list, 1);
    if (!lw.open(mode)) return -1;
    bool cancelled = false;
    for (;;) {
        const std::optional<ListKey> key = lw.next_key();
        if (!key) {
            cancelled = true;
            break;
        }
        if (const std::optional<ListNav::Move> move = navigate(lw.nav, *key)) {
            lw.show(*move);
        } else if (key->kind == ListKey::Kind::control) {
            if (key->code == 13) break;                                    // Enter
            if (key->code == 27 || key->code == 9 || key->code == 3) {     // Esc, Tab, Ctrl-C
                cancelled = true;
                break;
            }
        }
    }
    const int chosen = cancelled ? -1 : lw.nav.selected();
    lw.close();
    virkey = false;
    return chosen;
}

std::optional<std::string> popup_history(const History& history, const std::string& line, int pos) {
    const std::vector<std::string>& rows = history.rows();
    const int count = history.size();
    if (count <= 0) return std::nullopt;
    try {
        const std::size_t n = pos > 0 ? std::min(static_cast<std::size_t>(pos), line.size()) : 0;
        const std::string_view prefix(line.data(), n);
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) {
            const std::string& entry = rows[static_cast<std::size_t>(i)];
            if (pos <= 0 || (entry.size() >= n && iequals(std::string_view(entry).substr(0, n), prefix)))
                list.push_back(entry);
        }
        if (list.size() == 1) return list.front();
        if (list.empty()) {
            bell();
            list.assign(rows.begin(), rows.begin() + count);
        }
        const int chosen = window(list, 1);
        if (chosen < 0) return std::nullopt;
        return list[static_cast<std::size_t>(chosen)];
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
