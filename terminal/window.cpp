// The window manager: framed text windows on the terminal's alternate screen.
//
// Sequences written here (all xterm/ECMA-48):
//   ESC [?1049h   save the cursor, switch to the alternate screen      (first window opens)
//   ESC [?1049l   back to the main screen, cursor restored             (last window closes)
//   ESC 7 / ESC 8 save / restore the cursor, where there is no alternate screen (the windows
//                 drawn on the main screen, their rows cleared with ESC [2K when they close)
//   ESC [2J       clear the screen (the alternate one, on open and repaint)
//   ESC [r;cH     cursor to row r, column c (1-based)
//   ESC [?25l/h   hide / show the cursor
//   ESC [0m       normal attribute; window attributes come from sgr_for()
//
// Every drawing call builds its output in one string and hands it to term_write once, with the
// cursor hidden while it is drawn, so no half-drawn row is ever seen.
#include "terminal/window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

struct Cell {
    std::string glyph = " ";  // UTF-8 of the character; empty for the right half of a wide one
    int attr = 0x1F;
};

constexpr std::string_view kEnterAlt = "\x1b[?1049h\x1b[0m\x1b[2J";
constexpr char kLeaveAltBytes[] = "\x1b[0m\x1b[?1049l\x1b[?25h";
constexpr std::string_view kLeaveAlt = kLeaveAltBytes;
// Without an alternate screen: the cursor saved (DECSC) before the first window, restored
// (DECRC) after the last.
constexpr std::string_view kEnterMain =
    "\x1b"
    "7\x1b[0m";
constexpr char kLeaveMainBytes[] =
    "\x1b[0m\x1b"
    "8\x1b[?25h";

constexpr int kProbeTimeoutMs = 100;

// --- characters -------------------------------------------------------------------------

// One grapheme cluster of a text as the window shows it.
struct Glyph {
    std::string text;
    int width;
};

// Splits a text into clusters (base/unicode.h). Control characters and bytes that are not
// UTF-8 become '?', so nothing in a file name can ever reach the terminal as a control
// sequence.
std::vector<Glyph> glyphs(std::string_view s, const unicode::WidthOverrides* widths) {
    std::vector<Glyph> out;
    for (std::size_t i = 0; i < s.size();) {
        unicode::Cluster c = unicode::cluster_at(s, i, widths);
        const unicode::CodePoint cp = unicode::decode(s, i);
        i = c.end;
        if (!cp.valid || cp.value < 0x20 || (cp.value >= 0x7F && cp.value < 0xA0))
            out.push_back({"?", 1});
        else
            out.push_back({std::move(c.shown), c.width});
    }
    return out;
}

// --- output -----------------------------------------------------------------------------

void move_to(std::string& out, int x, int y) {
    out += "\x1b[";
    out += std::to_string(y + 1);
    out += ';';
    out += std::to_string(x + 1);
    out += 'H';
}

void put_cell(std::string& out, int& cur_attr, int attr, std::string_view glyph) {
    if (attr != cur_attr) {
        out += "\x1b[0m";
        out += sgr_for(attr);
        cur_attr = attr;
    }
    out += glyph;
}

std::string begin() { return std::string("\x1b[?25l"); }

}  // namespace

struct WindowManager::Win {
    bool used = false;
    bool open = false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int border = 1;
    int battr = 0x1F, wattr = 0x1F, attr = 0x1F;
    int cx = 0, cy = 0;
    std::vector<Cell> cells;  // interior, row by row
    std::string label;        // shown at the right of the bottom border
    int cols() const { return x1 - x0 + 1; }
    int rows() const { return y1 - y0 + 1; }
    Cell& at(int x, int y) {
        return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols()) +
                     static_cast<std::size_t>(x)];
    }
    void blank_row(int y) {
        for (int x = 0; x < cols(); ++x) at(x, y) = Cell{" ", wattr};
    }
};

bool wm_utf8_locale() {
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : vars) {
        const char* v = std::getenv(name);
        if (v == nullptr || *v == '\0') continue;
        std::string s(v);
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return false;
}

int wm_text_width(std::string_view text, const unicode::WidthOverrides* widths) {
    int n = 0;
    for (const Glyph& g : glyphs(text, widths)) n += g.width;
    return n;
}

std::string wm_fit(std::string_view text, int width, const unicode::WidthOverrides* widths) {
    std::string out;
    int used = 0;
    for (const Glyph& g : glyphs(text, widths)) {
        if (used + g.width > width) break;
        out += g.text;
        used += g.width;
    }
    if (used < width) out.append(static_cast<std::size_t>(width - used), ' ');
    return out;
}

std::string wm_shorten(std::string_view text, int width, const unicode::WidthOverrides* widths) {
    const std::vector<Glyph> all = glyphs(text, widths);
    int total = 0;
    for (const Glyph& g : all) total += g.width;
    const std::string_view mark = wm_utf8_locale() ? "\u2026" : "...";
    const int mark_width = wm_utf8_locale() ? 1 : 3;
    if (total <= width || width < mark_width + 2) return wm_fit(text, width, widths);
    // The end of a name tells names apart more often than its start (numbered and dated
    // files, extensions): it gets the larger half.
    const int room = width - mark_width;
    int head_room = room / 2, tail_room = room - head_room;
    std::size_t tail = all.size();
    int tail_used = 0;
    while (tail > 0 && tail_used + all[tail - 1].width <= tail_room) tail_used += all[--tail].width;
    head_room = room - tail_used;  // what a wide cluster left over goes to the start
    std::string out;
    int used = 0;
    for (std::size_t k = 0; k < tail && used + all[k].width <= head_room; ++k) {
        out += all[k].text;
        used += all[k].width;
    }
    out += mark;
    for (std::size_t k = tail; k < all.size(); ++k) out += all[k].text;
    used += mark_width + tail_used;
    if (used < width) out.append(static_cast<std::size_t>(width - used), ' ');
    return out;
}

WindowManager::WindowManager(const AlternateScreen& alternate, int max_windows, ScreenSize screen,
                             const unicode::WidthOverrides* widths)
    : alternate_(alternate), max_(max_windows > 0 ? max_windows : 1), screen_(screen), widths_(widths) {}

WindowManager::~WindowManager() {
    close_all();
    term_flush();
}

WindowManager::Win* WindowManager::get(int win) {
    if (win <= 0 || win > static_cast<int>(wins_.size())) return nullptr;
    Win& w = wins_[static_cast<std::size_t>(win - 1)];
    return w.used ? &w : nullptr;
}

bool WindowManager::on_screen(int x, int y) const {
    return x >= 0 && y >= 0 && x < screen_.cols && y < screen_.rows;
}

// One interior row, clipped to the screen.
void WindowManager::draw_row(std::string& out, Win& w, int y) const {
    const int sy = w.y0 + y;
    if (sy < 0 || sy >= screen_.rows) return;
    int cur_attr = -1;
    bool placed = false;
    for (int x = 0; x < w.cols(); ++x) {
        const int sx = w.x0 + x;
        Cell& c = w.at(x, y);
        if (c.glyph.empty()) continue;  // a later column of a wide cluster
        int cw = 1;
        while (x + cw < w.cols() && w.at(x + cw, y).glyph.empty()) ++cw;
        if (sx < 0 || sx + cw > screen_.cols) {
            placed = false;
            continue;
        }
        if (!placed) {
            move_to(out, sx, sy);
            placed = true;
        }
        put_cell(out, cur_attr, c.attr, c.glyph);
    }
}

void WindowManager::draw_frame(std::string& out, const Win& w) const {
    const bool utf8 = wm_utf8_locale();
    const bool dbl = w.border == 2;
    const std::string_view h = utf8 ? (dbl ? "\u2550" : "\u2500") : "-";
    const std::string_view v = utf8 ? (dbl ? "\u2551" : "\u2502") : "|";
    const std::string_view tl = utf8 ? (dbl ? "\u2554" : "\u250C") : "+";
    const std::string_view tr = utf8 ? (dbl ? "\u2557" : "\u2510") : "+";
    const std::string_view bl = utf8 ? (dbl ? "\u255A" : "\u2514") : "+";
    const std::string_view br = utf8 ? (dbl ? "\u255D" : "\u2518") : "+";
    int cur_attr = -1;
    const int left = w.x0 - 1, right = w.x1 + 1, top = w.y0 - 1, bottom = w.y1 + 1;
    // The label (ASCII) sits on the bottom border, one border cell before the corner.
    const int label_at = static_cast<int>(w.label.size()) + 2 <= w.cols()
                             ? right - 1 - static_cast<int>(w.label.size())
                             : right;
    for (int y = top; y <= bottom; ++y) {
        if (y < 0 || y >= screen_.rows) continue;
        if (y == top || y == bottom) {
            bool placed = false;
            for (int x = left; x <= right; ++x) {
                if (!on_screen(x, y)) {
                    placed = false;
                    continue;
                }
                if (!placed) {
                    move_to(out, x, y);
                    placed = true;
                }
                std::string_view g = h;
                if (x == left)
                    g = y == top ? tl : bl;
                else if (x == right)
                    g = y == top ? tr : br;
                else if (y == bottom && x >= label_at && x < right - 1)
                    g = std::string_view(w.label).substr(static_cast<std::size_t>(x - label_at), 1);
                put_cell(out, cur_attr, w.battr, g);
            }
        } else {
            if (on_screen(left, y)) {
                move_to(out, left, y);
                put_cell(out, cur_attr, w.battr, v);
            }
            if (on_screen(right, y)) {
                move_to(out, right, y);
                put_cell(out, cur_attr, w.battr, v);
            }
        }
    }
}

// Ends a drawing: normal attribute, then the cursor where the followed window has it, or hidden.
void WindowManager::finish(std::string& out) {
    out += "\x1b[0m";
    Win* w = get(cursor_win_);
    if (w != nullptr && w->open) {
        const int x = w->x0 + std::min(std::max(w->cx, 0), w->cols() - 1);
        const int y = w->y0 + std::min(std::max(w->cy, 0), w->rows() - 1);
        if (on_screen(x, y)) {
            move_to(out, x, y);
            out += "\x1b[?25h";
        }
    }
    term_write(out);
}

void WindowManager::repaint_all() {
    if (!alt_ && !main_) return;
    std::string out = begin();
    if (alt_)
        out += "\x1b[0m\x1b[2J";
    else
        clear_covered(out);
    for (int id : stack_) {
        Win* w = get(id);
        if (w == nullptr) continue;
        draw_frame(out, *w);
        for (int y = 0; y < w->rows(); ++y) draw_row(out, *w, y);
    }
    finish(out);
}

int WindowManager::create(int x0, int y0, int x1, int y1, int border, int battr, int wattr) {
    if (x1 < x0 || y1 < y0) return 0;
    std::size_t slot = 0;
    while (slot < wins_.size() && wins_[slot].used) ++slot;
    if (slot >= static_cast<std::size_t>(max_)) return 0;
    if (slot == wins_.size()) wins_.emplace_back();
    Win& w = wins_[slot];
    w = Win{};
    w.used = true;
    w.x0 = x0;
    w.y0 = y0;
    w.x1 = x1;
    w.y1 = y1;
    w.border = border;
    w.battr = battr;
    w.wattr = wattr;
    w.attr = wattr;
    w.cells.assign(static_cast<std::size_t>(w.cols()) * static_cast<std::size_t>(w.rows()), Cell{" ", wattr});
    return static_cast<int>(slot) + 1;
}

void WindowManager::open(int win) {
    Win* w = get(win);
    if (w == nullptr || w->open) return;
    std::string out;
    if (!alt_ && !main_ && !alternate_.present()) {
        out += kEnterMain;
        main_ = true;
        terminal_set_window_exit_sequence(kLeaveMainBytes);
    }
    if (!alt_ && !main_) {
        out += kEnterAlt;
        alt_ = true;
        // A signal that ends the shell while a window is open must still leave this screen.
        terminal_set_window_exit_sequence(kLeaveAltBytes);
    }
    out += begin();
    w->open = true;
    cover(*w);
    stack_.push_back(win);
    draw_frame(out, *w);
    for (int y = 0; y < w->rows(); ++y) draw_row(out, *w, y);
    finish(out);
}

void WindowManager::attrib(int win, int attr) {
    if (Win* w = get(win)) w->attr = attr;
}

void WindowManager::puts_at(int win, int x, int y, std::string_view text) {
    Win* w = get(win);
    if (w == nullptr || y < 0 || y >= w->rows() || x < 0) return;
    int col = x;
    for (const Glyph& g : glyphs(text, widths_)) {
        if (col + g.width > w->cols()) break;
        // A wide cluster partly overwritten leaves blanks behind.
        for (int b = col; b > 0 && w->at(b, y).glyph.empty(); --b)
            w->at(b - 1, y) = Cell{" ", w->at(b - 1, y).attr};
        const int end = col + g.width;
        for (int b = end; b < w->cols() && w->at(b, y).glyph.empty(); ++b)
            w->at(b, y) = Cell{" ", w->at(b, y).attr};
        w->at(col, y) = Cell{g.text, w->attr};
        for (int k = 1; k < g.width; ++k) w->at(col + k, y) = Cell{"", w->attr};
        col = end;
    }
    if (!w->open) return;
    std::string out = begin();
    draw_row(out, *w, y);
    finish(out);
}

void WindowManager::gotoxy(int win, int x, int y) {
    Win* w = get(win);
    if (w == nullptr) return;
    w->cx = x;
    w->cy = y;
    if (w->open && cursor_win_ == win) {
        std::string out;
        finish(out);
    }
}

void WindowManager::cursor(int win) {
    cursor_win_ = get(win) != nullptr ? win : 0;
    if (!alt_) return;
    std::string out = begin();
    finish(out);
}

void WindowManager::scroll(int win, int n) {
    Win* w = get(win);
    if (w == nullptr || n <= 0) return;
    n = std::min(n, w->rows());
    for (int y = 0; y < w->rows(); ++y) {
        if (y + n < w->rows())
            for (int x = 0; x < w->cols(); ++x) w->at(x, y) = w->at(x, y + n);
        else
            w->blank_row(y);
    }
    if (!w->open) return;
    std::string out = begin();
    for (int y = 0; y < w->rows(); ++y) draw_row(out, *w, y);
    finish(out);
}

void WindowManager::ins_line(int win, int row, int n) {
    Win* w = get(win);
    if (w == nullptr || n <= 0 || row < 0 || row >= w->rows()) return;
    n = std::min(n, w->rows() - row);
    for (int y = w->rows() - 1; y >= row; --y) {
        if (y - n >= row)
            for (int x = 0; x < w->cols(); ++x) w->at(x, y) = w->at(x, y - n);
        else
            w->blank_row(y);
    }
    if (!w->open) return;
    std::string out = begin();
    for (int y = row; y < w->rows(); ++y) draw_row(out, *w, y);
    finish(out);
}

void WindowManager::label(int win, std::string_view text) {
    Win* w = get(win);
    if (w == nullptr || w->label == text) return;
    // Only what a frame may show: the label is drawn into the border as it is.
    w->label.clear();
    for (char c : text) w->label.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (!w->open) return;
    std::string out = begin();
    draw_frame(out, *w);
    finish(out);
}

void WindowManager::relocate(int win, ScreenSize screen, int x0, int y0, int x1, int y1) {
    Win* w = get(win);
    if (w == nullptr || x1 < x0 || y1 < y0) return;
    screen_ = screen;
    Win moved = *w;
    moved.x0 = x0;
    moved.y0 = y0;
    moved.x1 = x1;
    moved.y1 = y1;
    moved.cells.assign(static_cast<std::size_t>(moved.cols()) * static_cast<std::size_t>(moved.rows()),
                       Cell{" ", w->wattr});
    for (int y = 0; y < std::min(w->rows(), moved.rows()); ++y) {
        for (int x = 0; x < std::min(w->cols(), moved.cols()); ++x) moved.at(x, y) = w->at(x, y);
        // A wide cluster cut by the new right edge goes.
        const int last = moved.cols() - 1;
        if (moved.cols() < w->cols() && w->at(last + 1, y).glyph.empty())
            for (int b = last; b >= 0; --b) {
                const bool first = !moved.at(b, y).glyph.empty();
                moved.at(b, y) = Cell{" ", w->wattr};
                if (first) break;
            }
    }
    *w = std::move(moved);
    cover(*w);
    repaint_all();
}

void WindowManager::close_all() {
    for (Win& w : wins_) w = Win{};
    stack_.clear();
    cursor_win_ = 0;
    if (alt_) {
        term_write(kLeaveAlt);
        alt_ = false;
        terminal_set_window_exit_sequence(nullptr);
    }
    if (main_) {
        // What lay under the windows is gone: their rows are cleared, and the cursor goes back.
        std::string out;
        clear_covered(out);
        out += kLeaveMainBytes;
        term_write(out);
        main_ = false;
        covered_bottom_ = covered_top_ - 1;
        terminal_set_window_exit_sequence(nullptr);
    }
}

std::string_view wm_leave_sequence() { return kLeaveAlt; }

void AlternateScreen::learn(Keyboard& keyboard) {
    if (known_ != Known::unknown || !screen_addressable()) return;
    // Entering the alternate screen saves the cursor and leaving restores it: moved meanwhile,
    // it comes back only where there is an alternate screen (a terminal without one ignores
    // both, and the main screen is not touched).
    const std::optional<CursorPosition> before = terminal_cursor_position(keyboard, kProbeTimeoutMs);
    if (!before) return;
    const int elsewhere = before->row == 0 ? 2 : 1;
    term_write("\x1b[?1049h\x1b[" + std::to_string(elsewhere) + ";1H\x1b[?1049l");
    const std::optional<CursorPosition> after = terminal_cursor_position(keyboard, kProbeTimeoutMs);
    if (!after) return;
    if (after->row == before->row && after->col == before->col) {
        known_ = Known::present;
        return;
    }
    known_ = Known::missing;
    term_write("\x1b[" + std::to_string(before->row + 1) + ";" + std::to_string(before->col + 1) + "H");
}

void WindowManager::cover(const Win& w) {
    if (!main_) return;
    const int top = std::max(w.y0 - 1, 0), bottom = std::min(w.y1 + 1, screen_.rows - 1);
    if (covered_bottom_ < covered_top_) {
        covered_top_ = top;
        covered_bottom_ = bottom;
        return;
    }
    covered_top_ = std::min(covered_top_, top);
    covered_bottom_ = std::max(covered_bottom_, bottom);
}

void WindowManager::clear_covered(std::string& out) const {
    out += "\x1b[0m";
    for (int y = covered_top_; y <= covered_bottom_ && y < screen_.rows; ++y) {
        move_to(out, 0, y);
        out += "\x1b[2K";
    }
}
