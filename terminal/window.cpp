// The window manager: framed text windows on the terminal's alternate screen.
//
// Sequences written here (all xterm/ECMA-48):
//   ESC [?1049h   save the cursor, switch to the alternate screen      (first window opens)
//   ESC [?1049l   back to the main screen, cursor restored             (last window closes)
//   ESC [2J       clear the screen (the alternate one, on open and repaint)
//   ESC [r;cH     cursor to row r, column c (1-based)
//   ESC [?25l/h   hide / show the cursor
//   ESC [0m       normal attribute; window attributes come from sgr_for()
//
// Every drawing call builds its output in one string and hands it to term_write once, with the
// cursor hidden while it is drawn, so no half-drawn row is ever seen.
#include "terminal/window.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <locale.h>
#include <string>
#include <vector>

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

// --- characters -------------------------------------------------------------------------

// Decodes one UTF-8 sequence at s[i]; returns the code point, or -1 for an invalid sequence
// (then one byte is consumed).
long decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) { ++i; return b0; }
    int len = 0;
    long cp = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else { ++i; return -1; }
    if (i + static_cast<std::size_t>(len) > s.size()) { ++i; return -1; }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) { ++i; return -1; }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return -1; }
    i += static_cast<std::size_t>(len);
    return cp;
}

// Width of a code point on the terminal: 0 for combining marks, 2 for wide characters.
int cp_width(long cp) {
    static locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr))
            l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    if (utf8 != static_cast<locale_t>(nullptr)) {
        const locale_t old = uselocale(utf8);
        const int w = wcwidth(static_cast<wchar_t>(cp));
        uselocale(old);
        return w;
    }
    // No UTF-8 locale installed: the common wide blocks and combining marks.
    if (cp >= 0x0300 && cp <= 0x036F) return 0;
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
        (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
        (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
        (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

// One character of a text as the window shows it.
struct Glyph {
    std::string text;
    int width;
};

// Splits a text into glyphs. Zero-width characters join the glyph before them; control
// characters, invalid bytes and unprintable code points become '?', so nothing in a file name
// can ever reach the terminal as a control sequence.
std::vector<Glyph> glyphs(std::string_view s) {
    std::vector<Glyph> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t from = i;
        const long cp = decode(s, i);
        int w = 1;
        bool safe = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
        if (safe && cp >= 0x80) {
            w = cp_width(cp);
            if (w < 0) safe = false;
        }
        if (!safe) { out.push_back({"?", 1}); continue; }
        if (w == 0) {
            if (!out.empty() && out.back().text != "?") out.back().text.append(s.substr(from, i - from));
            continue;
        }
        out.push_back({std::string(s.substr(from, i - from)), w});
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
    int cols() const { return x1 - x0 + 1; }
    int rows() const { return y1 - y0 + 1; }
    Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(cols()) + static_cast<std::size_t>(x)]; }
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

int wm_text_width(std::string_view text) {
    int n = 0;
    for (const Glyph& g : glyphs(text)) n += g.width;
    return n;
}

std::string wm_fit(std::string_view text, int width) {
    std::string out;
    int used = 0;
    for (const Glyph& g : glyphs(text)) {
        if (used + g.width > width) break;
        out += g.text;
        used += g.width;
    }
    if (used < width) out.append(static_cast<std::size_t>(width - used), ' ');
    return out;
}

WindowManager::WindowManager(int max_windows, ScreenSize screen)
    : max_(max_windows > 0 ? max_windows : 1), screen_(screen) {}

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
        if (c.glyph.empty()) continue;  // right half of a wide character
        int cw = 1;
        if (x + 1 < w.cols() && w.at(x + 1, y).glyph.empty()) cw = 2;
        if (sx < 0 || sx + cw > screen_.cols) { placed = false; continue; }
        if (!placed) { move_to(out, sx, sy); placed = true; }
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
    for (int y = top; y <= bottom; ++y) {
        if (y < 0 || y >= screen_.rows) continue;
        if (y == top || y == bottom) {
            bool placed = false;
            for (int x = left; x <= right; ++x) {
                if (!on_screen(x, y)) { placed = false; continue; }
                if (!placed) { move_to(out, x, y); placed = true; }
                std::string_view g = h;
                if (x == left) g = y == top ? tl : bl;
                else if (x == right) g = y == top ? tr : br;
                put_cell(out, cur_attr, w.battr, g);
            }
        } else {
            if (on_screen(left, y)) { move_to(out, left, y); put_cell(out, cur_attr, w.battr, v); }
            if (on_screen(right, y)) { move_to(out, right, y); put_cell(out, cur_attr, w.battr, v); }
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
    if (!alt_) return;
    std::string out = begin();
    out += "\x1b[0m\x1b[2J";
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
    w.x0 = x0; w.y0 = y0; w.x1 = x1; w.y1 = y1;
    w.border = border;
    w.battr = battr; w.wattr = wattr; w.attr = wattr;
    w.cells.assign(static_cast<std::size_t>(w.cols()) * static_cast<std::size_t>(w.rows()), Cell{" ", wattr});
    return static_cast<int>(slot) + 1;
}

void WindowManager::open(int win) {
    Win* w = get(win);
    if (w == nullptr || w->open) return;
    std::string out;
    if (!alt_) {
        out += kEnterAlt;
        alt_ = true;
        // A signal that ends the shell while a window is open must still leave this screen.
        terminal_set_window_exit_sequence(kLeaveAltBytes);
    }
    out += begin();
    w->open = true;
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
    for (const Glyph& g : glyphs(text)) {
        if (col + g.width > w->cols()) break;
        // A wide character partly overwritten leaves a blank behind.
        if (w->at(col, y).glyph.empty() && col > 0) w->at(col - 1, y) = Cell{" ", w->at(col - 1, y).attr};
        const int end = col + g.width;
        if (end < w->cols() && w->at(end, y).glyph.empty()) w->at(end, y) = Cell{" ", w->at(end, y).attr};
        w->at(col, y) = Cell{g.text, w->attr};
        if (g.width == 2) w->at(col + 1, y) = Cell{"", w->attr};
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

void WindowManager::relocate(int win, ScreenSize screen, int x0, int y0, int x1, int y1) {
    Win* w = get(win);
    if (w == nullptr || x1 < x0 || y1 < y0) return;
    screen_ = screen;
    Win moved = *w;
    moved.x0 = x0; moved.y0 = y0; moved.x1 = x1; moved.y1 = y1;
    moved.cells.assign(static_cast<std::size_t>(moved.cols()) * static_cast<std::size_t>(moved.rows()), Cell{" ", w->wattr});
    for (int y = 0; y < std::min(w->rows(), moved.rows()); ++y) {
        for (int x = 0; x < std::min(w->cols(), moved.cols()); ++x) moved.at(x, y) = w->at(x, y);
        // A wide character cut in half by the new right edge goes.
        const int last = moved.cols() - 1;
        if (moved.cols() < w->cols() && w->at(last + 1, y).glyph.empty()) moved.at(last, y) = Cell{" ", w->wattr};
    }
    *w = std::move(moved);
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
}

std::string_view wm_leave_sequence() { return kLeaveAlt; }
