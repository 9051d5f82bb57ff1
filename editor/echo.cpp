#include "editor/echo.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "terminal/screen.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Character widths. Ranges after Unicode 15's EastAsianWidth.txt (W and F) and the emoji
// presentation sequences that terminals draw two columns wide, and its non-spacing and
// enclosing marks (Mn, Me), format characters and the Hangul medial vowels and final
// consonants (zero width). An abridged table: rarely used scripts' marks fall back to width 1.

struct Range { char32_t lo, hi; };

constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x061C, 0x061C}, {0x064B, 0x065F},
    {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED},
    {0x0711, 0x0711}, {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x0816, 0x0823},
    {0x0825, 0x082D}, {0x0859, 0x085B}, {0x08D3, 0x08E1}, {0x08E3, 0x0902}, {0x093A, 0x093A},
    {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963},
    {0x0981, 0x0981}, {0x09BC, 0x09BC}, {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x09E2, 0x09E3},
    {0x0A01, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A41, 0x0A51}, {0x0A70, 0x0A71}, {0x0A75, 0x0A75},
    {0x0A81, 0x0A82}, {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC8}, {0x0ACD, 0x0ACD}, {0x0AE2, 0x0AE3},
    {0x0B01, 0x0B01}, {0x0B3C, 0x0B3C}, {0x0B3F, 0x0B3F}, {0x0B41, 0x0B44}, {0x0B4D, 0x0B4D},
    {0x0B56, 0x0B56}, {0x0B62, 0x0B63}, {0x0B82, 0x0B82}, {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD},
    {0x0C00, 0x0C00}, {0x0C3E, 0x0C40}, {0x0C46, 0x0C56}, {0x0C62, 0x0C63}, {0x0CBC, 0x0CBC},
    {0x0CCC, 0x0CCD}, {0x0D41, 0x0D44}, {0x0D4D, 0x0D4D}, {0x0DCA, 0x0DCA}, {0x0DD2, 0x0DD6},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC},
    {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39},
    {0x0F71, 0x0F7E}, {0x0F80, 0x0F84}, {0x0F86, 0x0F87}, {0x0F8D, 0x0FBC}, {0x0FC6, 0x0FC6},
    {0x102D, 0x1030}, {0x1032, 0x1037}, {0x1039, 0x103A}, {0x103D, 0x103E}, {0x1058, 0x1059},
    {0x105E, 0x1060}, {0x1071, 0x1074}, {0x1082, 0x1082}, {0x1085, 0x1086}, {0x108D, 0x108D},
    {0x109D, 0x109D}, {0x1160, 0x11FF}, {0x135D, 0x135F}, {0x1712, 0x1714}, {0x1732, 0x1734},
    {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B4, 0x17B5}, {0x17B7, 0x17BD}, {0x17C6, 0x17C6},
    {0x17C9, 0x17D3}, {0x17DD, 0x17DD}, {0x180B, 0x180F}, {0x18A9, 0x18A9}, {0x1920, 0x1922},
    {0x1927, 0x1928}, {0x1932, 0x1932}, {0x1939, 0x193B}, {0x1A17, 0x1A18}, {0x1A1B, 0x1A1B},
    {0x1A56, 0x1A56}, {0x1A58, 0x1A60}, {0x1A65, 0x1A6C}, {0x1A73, 0x1A7F}, {0x1AB0, 0x1AFF},
    {0x1B00, 0x1B03}, {0x1B34, 0x1B34}, {0x1B36, 0x1B3A}, {0x1B6B, 0x1B73}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20F0}, {0x2CEF, 0x2CF1},
    {0x2D7F, 0x2D7F}, {0x2DE0, 0x2DFF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xA66F, 0xA672},
    {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1}, {0xA802, 0xA802}, {0xA806, 0xA806},
    {0xA80B, 0xA80B}, {0xA825, 0xA826}, {0xA8C4, 0xA8C5}, {0xA8E0, 0xA8F1}, {0xA926, 0xA92D},
    {0xA947, 0xA951}, {0xA980, 0xA982}, {0xA9B3, 0xA9B3}, {0xA9B6, 0xA9B9}, {0xA9BC, 0xA9BC},
    {0xAA29, 0xAA2E}, {0xABE5, 0xABE5}, {0xABE8, 0xABE8}, {0xABED, 0xABED}, {0xFB1E, 0xFB1E},
    {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1D167, 0x1D169}, {0x1D173, 0x1D182},
    {0x1F3FB, 0x1F3FF}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0},
    {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F},
    {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5},
    {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728},
    {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
    {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335},
    {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA}, {0x1F400, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N>
bool in_table(char32_t c, const Range (&t)[N]) {
    const Range* end = t + N;
    const Range* r = std::upper_bound(t, end, c, [](char32_t v, const Range& x) { return v < x.lo; });
    return r != t && c <= (r - 1)->hi;
}

int char_width(char32_t c) {
    if (in_table(c, kZeroWidth)) return 0;
    return in_table(c, kWide) ? 2 : 1;
}

// One code point at s[i]: its value and length, or length 1 and valid false for a byte that
// does not start a well-formed sequence (overlong forms and surrogates included).
struct CodePoint {
    char32_t value = 0;
    int length = 1;
    bool valid = false;
};
CodePoint decode(std::string_view s, std::size_t i) {
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    int n;
    char32_t v, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; v = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; v = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; v = b0 & 0x07; min = 0x10000; }
    else return {};
    if (i + static_cast<std::size_t>(n) > s.size()) return {};
    for (int k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return {};
        v = (v << 6) | (b & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {};
    return {v, n, true};
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One unit of text as it is shown: a character with the marks that combine with it.
struct Unit {
    std::size_t end = 0;     // byte index after the unit
    std::string shown;       // what is written for it
    int width = 0;           // columns
    bool wide = false;       // one character two columns wide: it never splits across rows
};
Unit unit_at(std::string_view s, std::size_t i) {
    Unit u;
    const CodePoint cp = decode(s, i);
    u.end = i + static_cast<std::size_t>(cp.length);
    if (!cp.valid || (cp.value >= 0x80 && cp.value < 0xA0)) {
        u.shown = kReplacement;      // not UTF-8, or a C1 control
        u.width = 1;
        return u;
    }
    if (cp.value < 0x20 || cp.value == 0x7F) {
        u.shown = {'^', static_cast<char>(cp.value ^ 0x40)};
        u.width = 2;
        return u;
    }
    u.shown.assign(s.substr(i, static_cast<std::size_t>(cp.length)));
    u.width = char_width(cp.value);
    u.wide = u.width == 2;
    // Marks that follow belong to this character.
    while (u.end < s.size()) {
        const CodePoint m = decode(s, u.end);
        if (!m.valid || m.value < 0xA0 || char_width(m.value) != 0) break;
        u.shown.append(s.substr(u.end, static_cast<std::size_t>(m.length)));
        u.end += static_cast<std::size_t>(m.length);
    }
    return u;
}

// Cell index after unit u is written at cell p of a terminal `cols` wide. A wide character
// that would straddle the row's end goes to the next row, leaving its last cell blank.
int advance(int p, const Unit& u, int cols) {
    if (u.wide && cols >= 2 && p % cols == cols - 1) ++p;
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
Kind kind_at(int p) { return p < static_cast<int>(g_cells.size()) ? g_cells[static_cast<std::size_t>(p)].kind : Kind::kBlank; }

// Records a write at p, including what the terminal does to the other half of a wide
// character that is partly overwritten.
void set_cell(int p, Kind k, std::string text) {
    const Kind old = kind_at(p);
    if (old == Kind::kWideLeft && k != Kind::kWideLeft && kind_at(p + 1) == Kind::kWideRight) cell(p + 1) = {};
    if (old == Kind::kWideRight && k != Kind::kWideRight && p > 0 && kind_at(p - 1) == Kind::kWideLeft) cell(p - 1) = {};
    cell(p) = {k, std::move(text)};
}

void put_narrow(std::string_view text, Kind k = Kind::kNarrow) {
    term_write(text);
    set_cell(g_cur, k, std::string(text));
    ++g_cur;
    g_pending = g_cur % g_cols == 0;
}

// A lone mark joins what is already on the screen before the cursor.
void put_mark(const Unit& u) {
    term_write(u.shown);
    int p = g_cur - 1;
    while (p > g_start && kind_at(p) == Kind::kGap) --p;
    if (p > g_start && kind_at(p) == Kind::kWideRight) --p;
    if (p >= g_start) cell(p).text += u.shown;
}

void put_unit(const Unit& u) {
    if (u.width == 0) {
        put_mark(u);
    } else if (u.wide && g_cols >= 2) {
        if (g_cur % g_cols == g_cols - 1) put_narrow(" ", Kind::kGap);
        term_write(u.shown);
        set_cell(g_cur, Kind::kWideLeft, u.shown);
        set_cell(g_cur + 1, Kind::kWideRight, "");
        g_cur += 2;
        g_pending = g_cur % g_cols == 0;
    } else if (u.width == 2 && u.shown.size() == 2 && u.shown[0] == '^') {
        put_narrow(u.shown.substr(0, 1));
        put_narrow(u.shown.substr(1, 1));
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
        term_write("\b\b");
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
    if (p > g_start && kind_at(p) == Kind::kWideRight) --p;
    return p;
}
int cells_right(int p, int n) {
    for (int k = 0; k < n; ++k) {
        ++p;
        while (kind_at(p) == Kind::kGap) ++p;
    }
    if (kind_at(p) == Kind::kWideRight) ++p;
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

int display_width(std::string_view utf8) {
    int n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Unit u = unit_at(utf8, i);
        n += u.width;
        i = u.end;
    }
    return n;
}

int unit_next(std::string_view s, int i) {
    if (i < 0) return 0;
    if (static_cast<std::size_t>(i) >= s.size()) return static_cast<int>(s.size());
    // Marks belong to the character before them, so a unit is found by walking from a point
    // that starts one: the start of the text.
    std::size_t p = 0;
    while (p < s.size()) {
        const std::size_t e = unit_at(s, p).end;
        if (e > static_cast<std::size_t>(i)) return static_cast<int>(e);
        p = e;
    }
    return static_cast<int>(s.size());
}

int unit_prev(std::string_view s, int i) {
    if (i <= 0) return 0;
    std::size_t p = 0, last = 0;
    while (p < s.size() && p < static_cast<std::size_t>(i)) {
        last = p;
        p = unit_at(s, p).end;
    }
    return static_cast<int>(last);
}

EchoPos layout_end(std::string_view text, int start_col, int cols) {
    if (cols < 1) cols = 1;
    int p = start_col < 0 ? 0 : start_col % cols;
    for (std::size_t i = 0; i < text.size();) {
        const Unit u = unit_at(text, i);
        p = advance(p, u, cols);
        i = u.end;
    }
    return {p / cols, p % cols};
}

void echo_begin(int start_column) {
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
            const int p = g_cur;
            g_cur = advance(g_cur, u, cols);
            if (u.width > 0) set_cell(p, u.wide ? Kind::kWideLeft : Kind::kNarrow, u.shown);
            if (u.wide) set_cell(p + 1, Kind::kWideRight, "");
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
