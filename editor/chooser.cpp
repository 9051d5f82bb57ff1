// The list chooser: a framed, centred list with a highlighted selection, moved with the cursor
// keys; and the history popup built on it.
#include "editor/chooser.h"

#include <algorithm>
#include <new>
#include <string>

#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"
#include "editor/echo.h"
#include "editor/history.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "terminal/window.h"

// --- geometry and navigation ------------------------------------------------------------

std::optional<ListGeometry> list_geometry(int cols, int rows, int longest, int n) {
    // Two columns and two rows stay outside the list, so x and y come out at least 1. With 80x25,
    // a longest item of 20 and 100 entries, the list is 20 by 23 at column 30, row 1. At least
    // four rows also means that a list shorter than n has a height of 2 or more, which the
    // scrolling moves rely on.
    if (rows <= 3 || cols < 3 || n < 1) return std::nullopt;
    ListGeometry g;
    g.width = std::clamp(longest, 1, cols - 2);
    g.height = std::min(n, rows - 2);
    g.x = (cols - g.width) / 2;
    g.y = (rows - g.height) / 2;
    return g;
}

// Needs height <= n, or top would go negative.
void ListNav::start_at_end() {
    top = n - height;
    row = height - 1;
}

// The moves change top and row first and return what must be redrawn, with the row the old
// selection now stands on. After a scroll that is row 1, since the old top entry has been pushed
// down.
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

// When the selection is on the bottom row but not on the last entry, an entry is still hidden
// below, so ++top cannot run past n - height.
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

// The row is kept while a whole page fits above; otherwise the selection goes to the first entry.
// With height 10, top 15 becomes 5 with the same row, but top 4 becomes 0 with row 0.
ListNav::Move ListNav::page_up() {
    if (on_first()) return {};
    top -= height;
    if (top < 0) top = row = 0;
    return {Redraw::page, row};
}

// The mirror of page_up: with 25 entries and height 10, top 10 would become 20, past the limit of
// 15, so top is 15 and row 9, the last entry.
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

// A visible index only moves the highlight. Any other is put near the middle, then top is lowered
// until the page is full: for 100 entries and height 10, index 98 gives top 93, then 90, and row
// 8. Needs n of at least 1 for the clamp.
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

// Keeps the same entry selected when the height changes. With 100 entries, top 30 and row 15,
// shrinking from 20 rows to 10 leaves entry 45 below the page, so top becomes 36 and row 9.
void ListNav::refit(int new_height) {
    const int sel = selected();
    height = std::clamp(new_height, 1, n);
    top = std::clamp(top, 0, n - height);
    if (sel < top) top = sel;
    if (sel >= top + height) top = sel - height + 1;
    row = sel - top;
}

std::optional<ListNav::Move> navigate(ListNav& nav, ListAction action) {
    switch (action) {
    case ListAction::up: return nav.up(true);
    case ListAction::down: return nav.down(true);
    case ListAction::previous: return nav.up(false);
    case ListAction::next: return nav.down(false);
    case ListAction::page_up: return nav.page_up();
    case ListAction::page_down: return nav.page_down();
    case ListAction::first: return nav.home();
    case ListAction::last: return nav.end();
    case ListAction::choose:
    case ListAction::cancel: return std::nullopt;
    }
    return std::nullopt;
}

// --- the window ---------------------------------------------------------------------------

std::string list_label(int selected, int n, int height) {
    // A list that fits whole gets no label. Positions count from 1: index 4 of 40 gives "5/40".
    if (n <= height) return {};
    return std::to_string(selected + 1) + "/" + std::to_string(n);
}

ListWindow::ListWindow(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& items,
                       int border, TerminalWidths* widths)
    : keyboard_(keyboard), alternate_(alternate), items_(items), widths_(widths), border_(border) {
    nav.n = static_cast<int>(items_.size());
}

void ListWindow::update_label() {
    if (windows_) windows_->label(win_, list_label(nav.selected(), nav.n, nav.height));
}

ListWindow::~ListWindow() { close(); }

bool ListWindow::open(ListStart start) {
    if (items_.empty()) return false;
    alternate_.learn(keyboard_);
    if (widths_) {
        // Every item's clusters measured before any width is laid out: out of sight, on the
        // alternate screen, before the window is drawn there.
        std::string all;
        for (const std::string& s : items_) (all += s) += '\n';
        widths_->measure_aside(keyboard_, alternate_, all);
    }
    longest_ = 1;
    for (const std::string& s : items_) longest_ = std::max(longest_, wm_text_width(s, overrides()));
    const ScreenSize size = refresh_screen_size();
    const auto g = list_geometry(size.cols, size.rows, longest_, nav.n);
    if (!g) return false;
    windows_.emplace(alternate_, kMaxWindows, size, overrides());
    win_ = windows_->create(g->x, g->y, g->x + g->width - 1, g->y + g->height - 1, border_, kListAttr,
                            kListAttr);
    if (win_ == 0) {
        windows_.reset();
        return false;
    }
    width_ = g->width;
    nav.height = g->height;
    nav.top = nav.row = 0;
    if (start == ListStart::last) nav.start_at_end();
    open_ = true;
    update_label();
    windows_->open(win_);
    draw_page();
    place_cursor(0);
    return true;
}

// False means that the list is closed, also when the new screen is too small for it. The selection
// is refitted before the label and the rows are drawn, as both read nav.
bool ListWindow::relayout() {
    if (!open_) return false;
    const ScreenSize size = refresh_screen_size();
    const auto g = list_geometry(size.cols, size.rows, longest_, nav.n);
    if (!g) {
        close();
        return false;
    }
    width_ = g->width;
    nav.refit(g->height);
    update_label();
    windows_->relocate(win_, size, g->x, g->y, g->x + g->width - 1, g->y + g->height - 1);
    draw_page();
    place_cursor(cursor_x_);
    return true;
}

void ListWindow::draw_row(int r, bool selected) {
    const int index = nav.top + r;
    if (r < 0 || r >= nav.height || index < 0 || index >= nav.n) return;
    windows_->attrib(win_, selected ? kSelectAttr : kListAttr);
    if (width_ > 0)
        windows_->puts_at(win_, 0, r,
                          wm_shorten(items_[static_cast<std::size_t>(index)], width_, overrides()));
    windows_->attrib(win_, kListAttr);
}

void ListWindow::draw_page() {
    for (int r = 0; r < nav.height; ++r) draw_row(r, r == nav.row);
}

void ListWindow::show(ListNav::Move move) {
    switch (move.redraw) {
    case ListNav::Redraw::none: return;
    case ListNav::Redraw::rows:
        draw_row(move.old_row, false);
        draw_row(nav.row, true);
        break;
    case ListNav::Redraw::page: draw_page(); break;
    case ListNav::Redraw::scroll_up:
        windows_->scroll(win_, 1);
        draw_row(nav.height - 2, false);
        draw_row(nav.height - 1, true);
        break;
    case ListNav::Redraw::insert_top:
        windows_->ins_line(win_, 0, 1);
        draw_row(1, false);
        draw_row(0, true);
        break;
    }
    update_label();
    place_cursor(cursor_x_);
}

// x counts from 1, and 0 means no cursor in the list. The unclamped x is stored: 12 in a list 10
// wide shows at column 9, and moves to column 11 if relayout widens the list to 20.
void ListWindow::place_cursor(int x) {
    cursor_x_ = x;
    if (!open_) return;
    const int column = std::min(x, width_);
    if (column > 0) {
        windows_->gotoxy(win_, column - 1, nav.row);
        windows_->cursor(win_);
    } else {
        windows_->cursor(0);
    }
}

std::optional<Key> ListWindow::next_key() {
    for (;;) {
        const Key key = keyboard_.read(true);
        if (key.code == KeyCode::Eof) return std::nullopt;
        if (key.code == KeyCode::Paste) {  // a list takes no text
            std::string dropped;
            keyboard_.take_paste(dropped);
            continue;
        }
        if (key.code != KeyCode::Resize) return key;
        if (!relayout()) return std::nullopt;
    }
}

// Keys bound in kListKeys are taken first, so `other` sees only the rest and always a real key,
// since a missing one becomes cancel. `moved` may be empty, `other` may not; `moved` is called
// only after the selection was redrawn.
int ListWindow::run(const std::function<void()>& moved, const std::function<Answer(const Key&)>& other) {
    Answer answer = Answer::keep_going;
    while (answer == Answer::keep_going) {
        const std::optional<Key> key = next_key();
        const std::optional<ListAction> action = key ? bound(kListKeys, *key) : ListAction::cancel;
        if (!action) {
            answer = other(*key);
        } else if (*action == ListAction::choose) {
            answer = Answer::choose;
        } else if (*action == ListAction::cancel) {
            answer = Answer::cancel;
        } else if (const std::optional<ListNav::Move> move = navigate(nav, *action)) {
            if (move->redraw == ListNav::Redraw::none) continue;
            show(*move);
            if (moved) moved();
        }
    }
    const int chosen = answer == Answer::choose ? nav.selected() : -1;
    close();
    return chosen;
}

// May be called repeatedly: relayout can close the list before run does, and the destructor calls
// it again.
void ListWindow::close() {
    if (!open_) return;
    open_ = false;
    windows_.reset();
}

namespace {

// The chooser's own keys, on top of kListKeys.
enum class ChooserAction { leave };
constexpr Binding<ChooserAction> kChooserKeys[] = {
    {named(KeyCode::Tab), ChooserAction::leave},  // Tab leaves the list as Esc does
};

}  // namespace

int choose_by_number(Keyboard& keyboard, const std::vector<std::string>& list, ListStart start) {
    const int n = static_cast<int>(list.size());
    if (n == 0) return -1;
    const int shown = std::min(n, kNumberedListMax);
    const int first = start == ListStart::last ? n - shown : 0;
    const int digits = static_cast<int>(std::to_string(n).size());
    std::string out = "\n";
    if (first > 0) out += "(" + std::to_string(first) + " more before these)\n";
    for (int i = first; i < first + shown; ++i) {
        std::string number = std::to_string(i + 1);
        out += std::string(static_cast<std::size_t>(digits) - number.size(), ' ') + number + "  " +
               visible(list[static_cast<std::size_t>(i)]) + "\n";
    }
    if (first + shown < n) out += "(" + std::to_string(n - first - shown) + " more after these)\n";
    out += "Number (Enter alone for none): ";
    term_write(out);
    std::string typed;
    constexpr std::size_t kMaxDigits = 9;
    for (;;) {
        const Key key = keyboard.read();
        if (key.code == KeyCode::Enter || key.code == KeyCode::Eof || key == ctrl('c') ||
            key.code == KeyCode::Escape) {
            const bool chosen = key.code == KeyCode::Enter && !typed.empty();
            term_write("\r\n");
            if (!chosen) return -1;
            const int number = std::stoi(typed);
            return number >= first + 1 && number <= first + shown ? number - 1 : -1;
        }
        if (key.code == KeyCode::Backspace && !typed.empty()) {
            typed.pop_back();
            term_write("\b \b");
        } else if (key.code == KeyCode::Char && key.mods == Mods::None && key.ch >= '0' && key.ch <= '9' &&
                   typed.size() < kMaxDigits) {
            typed += static_cast<char>(key.ch);
            term_write(std::string(1, static_cast<char>(key.ch)));
        } else {
            bell();
        }
    }
}

int choose_from_list(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& list,
                     ListStart start, TerminalWidths* widths) {
    if (list.empty()) return -1;
    // Without a terminal there is nobody to choose, and the input is text: the first entry.
    if (!terminal_is_tty()) return 0;
    if (!screen_addressable()) return choose_by_number(keyboard, list, start);
    ListWindow lw(keyboard, alternate, list, 1, widths);
    if (!lw.open(start)) return -1;
    return lw.run(nullptr, [](const Key& key) {
        return bound(kChooserKeys, key) ? ListWindow::Answer::cancel : ListWindow::Answer::keep_going;
    });
}

std::optional<std::string> popup_history(Keyboard& keyboard, AlternateScreen& alternate,
                                         const History& history, const std::string& line, int pos,
                                         TerminalWidths* widths) {
    const std::vector<std::string>& rows = history.rows();
    const int count = history.size();
    if (count <= 0) return std::nullopt;
    try {
        const std::size_t n = pos > 0 ? std::min(static_cast<std::size_t>(pos), line.size()) : 0;
        // Letter case ignored in every script.
        const std::string prefix = unicode::fold(std::string_view(line.data(), n));
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) {
            const std::string& entry = rows[static_cast<std::size_t>(i)];
            if (pos <= 0 || unicode::folded_prefix(entry, prefix) != unicode::kNoMatch) list.push_back(entry);
        }
        if (list.size() == 1) return list.front();
        if (list.empty()) {
            bell();
            list.assign(rows.begin(), rows.begin() + count);
        }
        const int chosen = choose_from_list(keyboard, alternate, list, ListStart::last, widths);
        if (chosen < 0) return std::nullopt;
        return list[static_cast<std::size_t>(chosen)];
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
