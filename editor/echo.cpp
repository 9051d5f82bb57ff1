#include "editor/echo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "terminal/screen.h"

namespace {

// The widths the line was begun with: the table's, or the terminal's where it was measured.
const unicode::WidthOverrides* g_widths = nullptr;

// One grapheme cluster as the echo writes it.
using Unit = unicode::Cluster;
Unit unit_at(std::string_view s, std::size_t i) { return unicode::cluster_at(s, i, g_widths); }

// Shown as ^X: two narrow cells, each of which may end a row.
bool is_caret_pair(const Unit& u) { return u.width == 2 && u.shown.size() == 2 && u.shown[0] == '^'; }
// Takes more than one column and never splits across rows (when it fits in one).
bool is_wide(const Unit& u, int cols) { return u.width >= 2 && u.width <= cols && !is_caret_pair(u); }

// Cell index after unit u is written at cell p of a terminal `cols` wide. A wide cluster that
// would straddle the row's end goes to the next row, leaving the cells before it blank.
int advance(int p, const Unit& u, int cols) {
    if (is_wide(u, cols) && p % cols + u.width > cols) p += cols - p % cols;
    return p + u.width;
}

// ---------------------------------------------------------------------------------------------
// What the terminal shows of the line: cells numbered row * cols + col from the line's first
// row; the cells before the start column belong to the prompt. The cursor is never left in the
// terminal's pending-wrap state at a row's end: it always stands on the cell g_cur.

enum class Kind : unsigned char { kBlank, kNarrow, kWideLeft, kWideRight, kGap };
struct Cell {
    Kind kind = Kind::kBlank;
    std::string text;
};

int g_cols = 80;
int g_start = 0;
int g_cur = 0;
bool g_pending = false;   // the last write ended at a row's end
std::vector<Cell> g_cells;

Cell& cell(int p) {
    if (p >= static_cast<int>(g_cells.size())) g_cells.resize(static_cast<std::size_t>(p) + 1);
    return g_cells[static_cast<std::size_t>(p)];
}
Kind kind_at(int p) { return p >= 0 && p < static_cast<int>(g_cells.size()) ? g_cells[static_cast<std::size_t>(p)].kind : Kind::kBlank; }

// The cells [first, last] of the wide cluster that cell p belongs to.
int wide_first(int p) {
    while (p > 0 && kind_at(p) == Kind::kWideRight) --p;
    return p;
}
int wide_last(int p) {
    while (kind_at(p + 1) == Kind::kWideRight) ++p;
    return p;
}

// Records a write at p, including what the terminal does to the rest of a wide cluster that
// is partly overwritten: a two-column character goes blank; a wider cluster, which terminals
// may draw as several characters, is taken to show something still, so that a later rub-out
// covers it.
void set_cell(int p, Kind k, std::string text) {
    const Kind old = kind_at(p);
    if ((old == Kind::kWideLeft && k != Kind::kWideLeft) || (old == Kind::kWideRight && k != Kind::kWideRight)) {
        const int first = wide_first(p), last = wide_last(p);
        const bool pair = last - first == 1 && kind_at(first) == Kind::kWideLeft;
        for (int q = first; q <= last; ++q) cell(q) = pair ? Cell{} : Cell{Kind::kNarrow, " "};
    }
    cell(p) = {k, std::move(text)};
}

void put_narrow(std::string_view text, Kind k = Kind::kNarrow) {
    term_write(text);
    set_cell(g_cur, k, std::string(text));
    ++g_cur;
    g_pending = g_cur % g_cols == 0;
}

void put_unit(const Unit& u) {
    if (is_caret_pair(u)) {
        put_narrow(u.shown.substr(0, 1));
        put_narrow(u.shown.substr(1, 1));
    } else if (u.width >= 2) {
        if (is_wide(u, g_cols))
            while (g_cur % g_cols + u.width > g_cols) put_narrow(" ", Kind::kGap);
        term_write(u.shown);
        set_cell(g_cur, Kind::kWideLeft, u.shown);
        for (int k = 1; k < u.width; ++k) set_cell(g_cur + k, Kind::kWideRight, "");
        g_cur += u.width;
        g_pending = g_cur % g_cols == 0;
    } else {
        put_narrow(u.shown);
    }
}

// After a write that filled a row, the terminal holds the cursor on the row's last cell until
// the next character: writing the next cell's content again and stepping back puts the cursor
// where the model has it, on a row that exists (scrolling if needed).
void settle() {
    if (!g_pending) return;
    g_pending = false;
    const Kind k = kind_at(g_cur);
    if (k == Kind::kWideLeft) {
        term_write(g_cells[static_cast<std::size_t>(g_cur)].text);
        const int w = wide_last(g_cur) - g_cur + 1;
        if (w <= 4) term_write(std::string_view("\b\b\b\b", static_cast<std::size_t>(w)));
        else v_cursor_left(w);
    } else if (k == Kind::kNarrow) {
        term_write(g_cells[static_cast<std::size_t>(g_cur)].text);
        term_write("\b");
    } else {
        term_write(" \b");
    }
}

void move_to(int t) {
    if (t < g_start) t = g_start;
    if (t == g_cur) return;
    const int dr = t / g_cols - g_cur / g_cols;
    const int tc = t % g_cols;
    int cc = g_cur % g_cols;
    if (dr < 0) v_cursor_up(-dr);
    if (dr > 0) v_cursor_down(dr);
    if (tc < cc && tc == 0) {
        term_write("\r");
        cc = 0;
    }
    if (tc < cc) {
        if (cc - tc <= 4) term_write(std::string_view("\b\b\b\b", static_cast<std::size_t>(cc - tc)));
        else v_cursor_left(cc - tc);
    } else if (tc > cc) {
        v_cursor_right(tc - cc);
    }
    g_cur = t;
}

// The cell n columns left (right) of p; gap cells take no column.
int cells_left(int p, int n) {
    for (int k = 0; k < n && p > g_start; ++k) {
        --p;
        while (p > g_start && kind_at(p) == Kind::kGap) --p;
    }
    while (p > g_start && kind_at(p) == Kind::kWideRight) --p;
    return p;
}
int cells_right(int p, int n) {
    for (int k = 0; k < n; ++k) {
        ++p;
        while (kind_at(p) == Kind::kGap) ++p;
    }
    while (kind_at(p) == Kind::kWideRight) ++p;
    return p;
}

// Blanks the cells from..to-1 and leaves the cursor at `back`.
void blank_cells(int from, int to, int back) {
    move_to(from);
    for (int p = from; p < to; ++p) put_narrow(" ", Kind::kBlank);
    settle();
    move_to(back);
}

// The cell where byte `pos` of `line` stands when the line is drawn from the start column.
int cell_of(std::string_view line, int pos) {
    int p = g_start;
    for (std::size_t i = 0; i < line.size() && static_cast<int>(i) < pos;) {
        const Unit u = unit_at(line, i);
        p = advance(p, u, g_cols);
        i = u.end;
    }
    return p;
}

// One past the last cell the line occupies on the screen.
int shown_end() {
    int e = static_cast<int>(g_cells.size());
    while (e > g_start && kind_at(e - 1) == Kind::kBlank) --e;
    return e;
}

}  // namespace

int display_width(std::string_view utf8) { return unicode::text_width(utf8, g_widths); }

EchoPos layout_end(std::string_view text, int start_col, int cols, const unicode::WidthOverrides* widths) {
    if (cols < 1) cols = 1;
    int p = start_col < 0 ? 0 : start_col % cols;
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unicode::cluster_at(text, i, widths);
        p = advance(p, u, cols);
        i = u.end;
    }
    return {p / cols, p % cols};
}

void echo_begin(int start_column, const unicode::WidthOverrides* widths) {
    g_widths = widths;
    g_cols = std::max(screen_cols(), 1);
    g_start = start_column < 0 ? 0 : start_column % g_cols;
    g_cur = g_start;
    g_pending = false;
    g_cells.assign(static_cast<std::size_t>(g_start), Cell{Kind::kNarrow, {}});
}

void echo_put(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unit_at(text, i);
        put_unit(u);
        i = u.end;
    }
    settle();
}

void put_blanks(int n) {
    for (int k = 0; k < n; ++k) put_narrow(" ", Kind::kBlank);
    settle();
}

void backspace(int n) {
    if (n <= 0) return;
    const int from = cells_left(g_cur, n);
    blank_cells(from, g_cur, from);
}

void backtrack(int n) {
    if (n > 0) move_to(cells_left(g_cur, n));
}

void forward(int n) {
    if (n > 0) move_to(cells_right(g_cur, n));
}

void erase(int n) {
    if (n <= 0) return;
    const int here = g_cur;
    blank_cells(here, cells_right(here, n), here);
}

void pstring(std::string_view s) {
    if (s.empty()) return;
    const int here = g_cur;
    echo_put(s);
    move_to(here);
}

void bell() { term_write("\a"); }

void echo_clear_after() {
    const int here = g_cur, end = shown_end();
    if (end > here) blank_cells(here, end, here);
}

void echo_redraw(std::string_view line, int pos) {
    const int old_end = shown_end();
    move_to(g_start);
    echo_put(line);
    const int end = g_cur;
    if (old_end > end) blank_cells(end, old_end, end);
    move_to(cell_of(line, pos));
}

void echo_resize(int cols, std::string_view line, int pos, std::string_view prompt_row, int prompt_width) {
    cols = std::max(cols, 1);
    if (cols == g_cols) return;
    const int width = display_width(line);
    const bool one_row = g_start + width < g_cols && g_start + width < cols;
    prompt_width = std::max(prompt_width, 0);
    // The terminal keeps (or reflows) what it shows; rebuild the picture for the new width.
    // A line on one row stays where it is at either width; a wrapped one is drawn again after
    // the prompt's last row, laid out for the new width.
    g_start = one_row ? g_start % cols : prompt_width % cols;
    g_cols = cols;
    g_cells.assign(static_cast<std::size_t>(g_start), Cell{Kind::kNarrow, {}});
    g_cur = g_start;
    g_pending = false;
    if (one_row) {
        for (std::size_t i = 0; i < line.size();) {
            const Unit u = unit_at(line, i);
            const int p = advance(g_cur, u, cols) - u.width;
            g_cur = p + u.width;
            if (is_caret_pair(u)) {
                set_cell(p, Kind::kNarrow, u.shown.substr(0, 1));
                set_cell(p + 1, Kind::kNarrow, u.shown.substr(1, 1));
            } else {
                set_cell(p, u.width >= 2 ? Kind::kWideLeft : Kind::kNarrow, u.shown);
                for (int k = 1; k < u.width; ++k) set_cell(p + k, Kind::kWideRight, "");
            }
            i = u.end;
        }
        g_cur = cell_of(line, pos);
        return;
    }
    // Most terminals reflow a wrapped line, and one that keeps the cursor's row (tmux) pushes
    // the line's start above the screen's top, where no cursor move reaches: so go up to the
    // prompt's last row as the new layout places it (or as far as the screen allows) and draw
    // that row and the line again from there.
    v_cursor_up(prompt_width / cols + cell_of(line, pos) / cols);
    term_write("\r");
    v_clear_to_end();
    term_write(prompt_row);
    if (prompt_width > 0 && g_start == 0) term_write(" \b");   // out of the pending wrap
    echo_put(line);
    move_to(cell_of(line, pos));
}

int clean_buf(std::string& s) {
    std::string out;
    out.reserve(s.size());
    bool quote_pending = false;
    for (char c : s) {
        if (c != '"') {
            out.push_back(c);
            quote_pending = false;
        } else if (!quote_pending) {
            out.push_back(c);
            quote_pending = true;
        } else {
            out.pop_back();
            quote_pending = false;
        }
    }
    s = std::move(out);
    return static_cast<int>(s.size());
}

int quoted_word_end(std::string_view s, int pos) {
    const int n = static_cast<int>(s.size());
    if (pos < 0) pos = 0;
    bool in_quotes = false, in_word = false;
    for (int i = 0; i < n; ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        if (c == '"') {
            in_quotes = !in_quotes;
            if (in_quotes) in_word = true;
        } else if (c == ' ') {
            if (!in_quotes) in_word = false;
        } else {
            in_word = true;
        }
        if (i >= pos && !in_word && !in_quotes) return i;
    }
    return n;
}
