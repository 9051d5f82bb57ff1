// The pure layout of the edited line and the bytes that move the terminal from one picture to
// another. Every frame is also replayed on a terminal emulator (libvterm): what it shows and
// where its cursor stands must be exactly the frame.
#include "editor/render.h"

#include <vterm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string utf8(uint32_t u) {
    std::string out;
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A row of the frame as text; the prompt's cells show the prompt (plain text in these tests).
std::string frame_row(const Frame& f, int r) {
    std::string out;
    const auto& row = f.rows[static_cast<std::size_t>(r)];
    if (r == 0 && f.start_col > 0)
        out = f.prompt.substr(f.prompt.size() - static_cast<std::size_t>(f.start_col));
    for (std::size_t c = r == 0 ? static_cast<std::size_t>(f.start_col) : 0; c < row.size(); ++c) {
        if (row[c].continuation) continue;
        out += row[c].text.empty() ? std::string(" ") : row[c].text;
    }
    return trimmed(out);
}

class Term {
public:
    Term(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Term() { vterm_free(vt_); }
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    void feed(std::string_view bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        fed_ += bytes;
    }
    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.chars[0] == 0xFFFFFFFF) continue;  // right half of a wide character
            if (cell.chars[0] == 0) {
                out += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) out += utf8(cell.chars[i]);
            c += cell.width - 1;
        }
        return trimmed(out);
    }
    // The palette index of a cell's foreground, -1 for the default colour.
    int fg(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
        return VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : -2;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    // The screen shows the frame's view, the prompt's row `offset` rows above its row 0.
    void expect_shows(const Frame& f, const std::string& what, int offset = 0) const {
        for (int i = 0; i < rows_; ++i) {
            const int r = f.first_row + i - offset;
            const std::string want = r >= 0 && r < static_cast<int>(f.rows.size()) ? frame_row(f, r)
                                     : r < 0                                       ? row(i)
                                                                                   : "";
            EXPECT_EQ(row(i), want) << what << ": screen row " << i << "; bytes "
                                    << testing::PrintToString(fed_);
        }
        EXPECT_EQ(cursor().row, f.cursor_row - f.first_row + offset) << what << testing::PrintToString(fed_);
        EXPECT_EQ(cursor().col, f.cursor_col) << what << testing::PrintToString(fed_);
    }

    // How wide the terminal draws a cluster: drawn at column 0, the cursor tells.
    int measure(std::string_view shown) {
        feed("\r\x1b[K");
        feed(shown);
        const int w = cursor().col;
        feed("\r\x1b[K");
        return w;
    }

private:
    int rows_, cols_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string fed_;
};

PromptRow prompt_of(const std::string& text) { return {text, static_cast<int>(text.size())}; }

TEST(RenderLayout, RowsAndCursorMatchATerminal) {
    struct Row {
        const char* name;
        std::string prompt, line;
        std::size_t cursor;
        int cols, screen_rows;
        std::vector<std::string> rows;
        int crow, ccol, first_row = 0;
    };
    const std::string tall = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";  // 50
    const std::vector<Row> rows = {
        {"one row", "> ", "echo hi", 7, 20, 5, {"> echo hi"}, 0, 9},
        {"cursor inside", "> ", "echo hi", 2, 20, 5, {"> echo hi"}, 0, 4},
        {"empty line", "$ ", "", 0, 20, 5, {"$"}, 0, 2},
        {"no prompt", "", "ab", 1, 20, 5, {"ab"}, 0, 1},
        {"wraps", "> ", "abcdefghijk", 11, 10, 5, {"> abcdefgh", "ijk"}, 1, 3},
        {"exactly fills: pending wrap shown on the next row",
         "> ",
         "abcdefgh",
         8,
         10,
         5,
         {"> abcdefgh", ""},
         1,
         0},
        {"exactly fills, cursor inside", "> ", "abcdefgh", 3, 10, 5, {"> abcdefgh"}, 0, 5},
        {"wide fits at the row's end", "> ", "abcdef漢", 9, 10, 5, {"> abcdef漢", ""}, 1, 0},
        {"wide moves whole to the next row", "> ", "abcdefg漢", 10, 10, 5, {"> abcdefg", "漢"}, 1, 2},
        {"cursor on a moved wide cluster", "> ", "abcdefg漢", 7, 10, 5, {"> abcdefg", "漢"}, 1, 0},
        {"cursor on a moved wide cluster after ^X", "", "abcdefg\x01漢", 7, 10, 5, {"abcdefg^A", "漢"}, 0, 7},
        {"cursor on a wide cluster moved after one that fit",
         "",
         "abcdefgh漢漢",
         11,
         10,
         5,
         {"abcdefgh漢", "漢"},
         1,
         0},
        {"control as ^X",
         "> ",
         "a\x01"
         "b",
         3,
         10,
         5,
         {"> a^Ab"},
         0,
         6},
        {"^X splits across rows", "> ", "abcdefg\x01", 8, 10, 5, {"> abcdefg^", "A"}, 1, 1},
        {"combining mark", "> ", "e\u0301x", 1, 10, 5, {"> e\u0301x"}, 0, 2},
        {"bad byte",
         "> ",
         "a\xff"
         "b",
         3,
         10,
         5,
         {"> a\uFFFDb"},
         0,
         5},
        {"CJK run wraps", "", "漢字漢字漢字", 18, 5, 5, {"漢字", "漢字", "漢字"}, 2, 4},
        {"tall line, cursor at the end",
         "> ",
         tall,
         50,
         10,
         3,
         {"> abcdefgh", "ijklmnopqr", "stuvwxyzAB", "CDEFGHIJKL", "MNOPQRSTUV", "WX"},
         5,
         2,
         3},
        {"tall line, cursor at the start",
         "> ",
         tall,
         0,
         10,
         3,
         {"> abcdefgh", "ijklmnopqr", "stuvwxyzAB", "CDEFGHIJKL", "MNOPQRSTUV", "WX"},
         0,
         2,
         0},
        {"tall line, cursor in the middle",
         "> ",
         tall,
         30,
         10,
         3,
         {"> abcdefgh", "ijklmnopqr", "stuvwxyzAB", "CDEFGHIJKL", "MNOPQRSTUV", "WX"},
         3,
         2,
         1},
    };
    for (const Row& r : rows) {
        const Frame f = render(prompt_of(r.prompt), r.line, r.cursor, r.cols, r.screen_rows);
        ASSERT_EQ(f.rows.size(), r.rows.size()) << r.name;
        for (std::size_t k = 0; k < r.rows.size(); ++k)
            EXPECT_EQ(frame_row(f, static_cast<int>(k)), r.rows[k]) << r.name;
        EXPECT_EQ(f.cursor_row, r.crow) << r.name;
        EXPECT_EQ(f.cursor_col, r.ccol) << r.name;
        EXPECT_EQ(f.first_row, r.first_row) << r.name;

        Term t(r.screen_rows, r.cols);
        t.feed(r.prompt);
        t.feed(diff(Frame{}, f));
        t.expect_shows(f, r.name);
    }
}

// A prompt that fills its row leaves the terminal in the pending wrap: the line starts on the
// next row whether its first cell is written or the cursor is just moved there.
TEST(RenderLayout, PromptThatFillsItsRow) {
    for (const std::string line : {"", "xy"}) {
        const Frame f = render(prompt_of("0123456789"), line, line.size(), 10, 5);
        EXPECT_EQ(f.start_col, 0);
        EXPECT_EQ(f.cursor_row, 0);
        Term t(5, 10);
        t.feed("0123456789");
        t.feed(diff(Frame{}, f));
        t.expect_shows(f, "line '" + line + "'", 1);
    }
}

// Clusters terminals draw at different widths: measured on the emulator once per class, the
// frame laid out with those widths is what the emulator shows, at widths that wrap them. A
// terminal that draws a sequence's parts apart (libvterm does, for ZWJ sequences and skin
// tones) may also break it across a row's end, which one width per cluster cannot model: such
// lines are checked on a row wide enough.
TEST(RenderLayout, MeasuredWidthsMatchTheTerminal) {
    const std::vector<std::string> lines = {
        "echo 👨‍👩‍👧 z",
        "a👍🏻b👍🏽c",
        "🇩🇪🇫🇷x",
        "\u2764\uFE0F\u2764x",
        "\u4DC0\u4DC1ab",
        "x\U0001FAE8y",
        "¡a¡b",
        "e\u0301\u00E9e\u0301",
    };
    for (const std::string& line : lines) {
        Term probe(3, 20);
        unicode::WidthOverrides measured;
        for (const unicode::Cluster& c : unicode::needs_measurement(line, measured))
            measured[c.cls] = probe.measure(c.shown);
        const bool drawn_apart =
            std::any_of(measured.begin(), measured.end(), [](const auto& m) { return m.second > 2; });
        for (int cols : drawn_apart ? std::vector<int>{40} : std::vector<int>{4, 5, 7, 40}) {
            for (std::size_t cursor : {std::size_t{0}, line.size() / 2, line.size()}) {
                const Frame f = render(prompt_of("$"), line, cursor, cols, 8, &measured);
                Term t(8, cols);
                t.feed("$");
                t.feed(diff(Frame{}, f));
                t.expect_shows(f, line + " at " + std::to_string(cols) + " cursor " + std::to_string(cursor));
            }
        }
    }
}

// An edit replayed on the emulator: it shows frame a, gets diff(a, b), and must show b.
TEST(RenderDiff, TurnsOneScreenIntoTheNext) {
    struct Row {
        const char* name;
        int cols, screen_rows;
        std::string a;
        std::size_t a_cursor;
        std::string b;
        std::size_t b_cursor;
    };
    const std::string tall(45, 'q');
    const std::vector<Row> rows = {
        {"insert in the middle", 20, 5, "echo hello", 10, "echo hXello", 7},
        {"delete in the middle", 20, 5, "echo hello world", 7, "echo hllo world", 6},
        {"delete at the end", 20, 5, "abc", 3, "ab", 2},
        {"cursor moves only", 20, 5, "echo hello", 10, "echo hello", 2},
        {"insert wraps across a row", 10, 5, "abcdefgh", 8, "abcdefghi", 9},
        {"insert at the row's exact end", 10, 5, "abcdefg", 7, "abcdefgh", 8},
        {"wide cluster moves to the next row", 10, 5, "abcdef漢z", 6, "abcdefx漢z", 7},
        {"wide cluster comes back", 10, 5, "abcdefx漢z", 7, "abcdef漢z", 6},
        {"wide replaced by narrow", 10, 5, "漢字", 6, "a字", 1},
        {"emoji sequence deleted whole", 20, 5, "a👨‍👩‍👧b", 19, "ab", 1},
        {"line shrinks by a row", 10, 5, "abcdefghijklmn", 14, "abc", 3},
        {"line shrinks by two rows", 10, 5, "abcdefghijklmnopqrstuvwxyz", 26, "abcdefghijk", 11},
        {"line cleared", 10, 5, "abcdefghijklmn", 14, "", 0},
        {"tall line: back to its start", 10, 3, tall, 45, tall, 0},
        {"tall line: on to its end", 10, 3, tall, 3, tall, 45},
        {"tall line grows at the bottom", 10, 3, tall, 45, tall + "rrrrrrrrrrrr", 57},
        {"line outgrows the screen", 10, 3, "abc", 3, tall, 45},
        {"tall line shrinks to fit", 10, 3, tall, 45, "abc", 3},
    };
    for (const Row& r : rows) {
        unicode::WidthOverrides measured;  // as the emulator draws them
        Term probe(3, 20);
        for (const unicode::Cluster& c : unicode::needs_measurement(r.a + r.b, measured))
            measured[c.cls] = probe.measure(c.shown);
        Term t(r.screen_rows, r.cols);
        t.feed("> ");
        const Frame a = render(prompt_of("> "), r.a, r.a_cursor, r.cols, r.screen_rows, &measured);
        t.feed(diff(Frame{}, a));
        t.expect_shows(a, std::string(r.name) + " (before)");
        const Frame b = render(prompt_of("> "), r.b, r.b_cursor, r.cols, r.screen_rows, &measured);
        t.feed(diff(a, b));
        t.expect_shows(b, r.name);
        EXPECT_EQ(diff(b, b), "") << r.name;
    }
}

// A line edited step by step as the editor's view draws it: the first frame is drawn over the
// empty line right after the prompt (a prompt that fills its row has been followed by " \b",
// which leaves the cursor at the start of the next row), each next one as the difference from
// the one before. The emulator must end up showing `want` (the whole screen from its top row),
// the cursor at `crow`, `ccol`, and every frame on the way.
TEST(RenderDiff, EditSequencesOnASmallScreen) {
    struct State {
        std::string line;
        std::size_t cursor;
    };
    struct Row {
        const char* name;
        std::string prompt;
        int cols, screen_rows;
        std::vector<State> states;
        std::vector<std::string> want;
        int crow, ccol;
    };
    const std::string az = "abcdefghijklmnopqrstuvwxyz";
    std::vector<State> typed;  // 45 keys typed one at a time on a screen of three rows
    for (std::size_t i = 0; i <= 45; ++i) typed.push_back({(az + az).substr(0, i), i});
    std::vector<State> typed_then_home = typed;
    typed_then_home.push_back({(az + az).substr(0, 45), 0});
    typed_then_home.push_back({"X" + (az + az).substr(0, 45), 1});
    const std::vector<Row> rows = {
        {"moves cross row boundaries both ways",
         ">>>",
         10,
         8,
         {{"abcdefghijklmnop", 16},
          {"abcdefghijklmnop", 4},
          {"abcdXYghijklmnop", 4},
          {"abcdXYghijklmnop", 13}},
         {">>>abcdXYg", "hijklmnop"},
         1,
         6},
        {"rub out across a row boundary",
         ">>>",
         10,
         8,
         {{"abcdefghij", 10}, {"abcde", 5}},
         {">>>abcde"},
         0,
         8},
        {"a line ending at the row's end, then one more",
         ">>>",
         10,
         8,
         {{"abcdefg", 7}, {"abcdefg", 6}, {"abcdefg", 7}, {"abcdefgh", 8}},
         {">>>abcdefg", "h"},
         1,
         1},
        {"over a wide character moved to the next row",
         ">>>",
         10,
         8,
         {{"abcdef漢字x", 13}, {"abcdef漢字x", 6}, {"abcdef漢字x", 5}, {"abcdef漢字x", 9}},
         {">>>abcdef", "漢字x"},
         1,
         2},
        {"a shorter line lets the wide character back",
         ">>>",
         10,
         8,
         {{"abcdef漢x", 10}, {"abcdef漢x", 0}, {"bcdef漢x", 9}},
         {">>>bcdef漢", "x"},
         1,
         1},
        {"a short line replaces a wrapped one",
         ">>>",
         10,
         8,
         {{"abcdefghijklmn", 14}, {"xyz", 1}},
         {">>>xyz"},
         0,
         4},
        {"controls and bad bytes", "", 20, 8, {{"a\x1b[31mb\x07\xff", 9}}, {"a^[[31mb^G\uFFFD"}, 0, 11},
        {"a prompt that fills its row",
         "0123456789",
         10,
         8,
         {{"ab", 2}, {"abc", 1}},
         {"0123456789", "abc"},
         1,
         1},
        {"typed one key at a time, taller than the screen",
         ">>>",
         10,
         3,
         typed,
         {"rstuvwxyza", "bcdefghijk", "lmnopqrs"},
         2,
         8},
        {"then back to the start and typed there",
         ">>>",
         10,
         3,
         typed_then_home,
         {">>>Xabcdef", "ghijklmnop", "qrstuvwxyz"},
         0,
         4},
    };
    for (const Row& r : rows) {
        const PromptRow prompt = prompt_of(r.prompt);
        Term t(r.screen_rows, r.cols);
        t.feed(r.prompt);
        if (!r.prompt.empty() && r.prompt.size() % static_cast<std::size_t>(r.cols) == 0) t.feed(" \b");
        Frame shown = render(prompt, "", 0, r.cols, r.screen_rows);
        std::string bytes;
        for (const State& st : r.states) {
            const Frame next = render(prompt, st.line, st.cursor, r.cols, r.screen_rows);
            const std::string d = diff(shown, next);
            bytes += d;
            t.feed(d);
            shown = next;
        }
        for (int i = 0; i < r.screen_rows; ++i)
            EXPECT_EQ(t.row(i),
                      i < static_cast<int>(r.want.size()) ? r.want[static_cast<std::size_t>(i)] : "")
                << r.name << ": row " << i << "; bytes " << testing::PrintToString(bytes);
        EXPECT_EQ(t.cursor().row, r.crow) << r.name << testing::PrintToString(bytes);
        EXPECT_EQ(t.cursor().col, r.ccol) << r.name << testing::PrintToString(bytes);
        // Nothing of the line reaches the terminal as a control character.
        EXPECT_EQ(bytes.find('\x07'), std::string::npos) << r.name;
        EXPECT_EQ(bytes.find("\x1b[31m"), std::string::npos) << r.name;
    }
}

// Bytes per key are what changed, not the line: typing at the end writes the character,
// moving the cursor writes a move.
TEST(RenderDiff, WritesOnlyWhatChanged) {
    const std::string line(100, 'x');
    const Frame at_end = render(prompt_of("> "), line, line.size(), 80, 25);
    EXPECT_EQ(diff(at_end, render(prompt_of("> "), line + "y", line.size() + 1, 80, 25)), "y");
    EXPECT_EQ(diff(at_end, render(prompt_of("> "), line, line.size() - 1, 80, 25)), "\b");
    const Frame before_tail = render(prompt_of("> "), "ab" + line, 2, 80, 25);
    const std::string typed = diff(before_tail, render(prompt_of("> "), "abc" + line, 3, 80, 25));
    EXPECT_LE(typed.size(), line.size() + 16);  // the tail moves once, plus a few moves
}

// The suggestion after the line: on the cursor's row only, whole clusters up to the row's end,
// in its own colour; the cursor stays at the line's end.
TEST(RenderLook, SuggestionEndsAtTheRowsEdge) {
    struct Row {
        const char* name;
        std::string line, suggestion;
        int cols;
        std::vector<std::string> rows;
        int crow, ccol;
    };
    const std::vector<Row> rows = {
        {"fits", "git c", "ommit", 20, {"> git commit"}, 0, 7},
        {"cut at the edge", "git c", "ommit -m x", 10, {"> git comm"}, 0, 7},
        {"after a line that fills its row", "abcdef", "ghij", 8, {"> abcdef", "ghij"}, 1, 0},
        {"on a wrapped line's last row",
         "abcdefghijk",
         "lmnopqrstuvwxyz",
         10,
         {"> abcdefgh", "ijklmnopqr"},
         1,
         3},
        {"a wide character that does not fit", "abcdef", "g漢", 10, {"> abcdefg"}, 0, 8},
        {"controls shown", "echo", " \x1b[31m\x07", 20, {"> echo ^[[31m^G"}, 0, 6},
        {"a control cut whole", "abcdef", "g\x01", 10, {"> abcdefg"}, 0, 8},
        {"stops before what the terminal may draw wider", "x", "a👍🏻b", 20, {"> xa"}, 0, 3},
    };
    for (const Row& r : rows) {
        LineLook look;
        look.suggestion = r.suggestion;
        look.colours = Colours::ansi;
        const Frame f = render(prompt_of("> "), r.line, r.line.size(), r.cols, 5, nullptr, look);
        ASSERT_EQ(f.rows.size(), r.rows.size()) << r.name;
        for (std::size_t k = 0; k < r.rows.size(); ++k)
            EXPECT_EQ(frame_row(f, static_cast<int>(k)), r.rows[k]) << r.name;
        EXPECT_EQ(f.cursor_row, r.crow) << r.name;
        EXPECT_EQ(f.cursor_col, r.ccol) << r.name;
        Term t(5, r.cols);
        t.feed("> ");
        const std::string bytes = diff(Frame{}, f);
        t.feed(bytes);
        t.expect_shows(f, r.name);
        // The line in the default colour, the suggestion in bright black, nothing after it.
        const int line_end = 2 + static_cast<int>(r.line.size());  // the lines here are ASCII
        for (int p = 2; p < static_cast<int>(r.rows.size()) * r.cols; ++p) {
            const int row = p / r.cols, col = p % r.cols;
            if (t.row(row).size() <= static_cast<std::size_t>(col)) continue;  // blank
            EXPECT_EQ(t.fg(row, col), p >= line_end ? 8 : -1) << r.name << " at " << row << "," << col;
        }
        EXPECT_EQ(bytes.find('\x07'), std::string::npos) << r.name;
    }
}

// Styles drawn, changed and taken away again by the diff; typing the letter a suggestion
// showed writes only that letter.
TEST(RenderLook, StylesFollowTheLine) {
    auto frame = [](const std::string& line, std::vector<CellStyle> styles, std::string_view suggestion) {
        LineLook look;
        look.styles = styles;
        look.suggestion = suggestion;
        look.colours = Colours::ansi;
        return render(prompt_of("> "), line, line.size(), 20, 5, nullptr, look);
    };
    using S = CellStyle;
    const S c = S::command, x = S::bad_command, p = S::plain, q = S::quoted, o = S::separator;
    Term t(5, 20);
    t.feed("> ");
    const Frame a = frame("ech", {x, x, x}, "");
    t.feed(diff(Frame{}, a));
    for (int col = 2; col < 5; ++col) EXPECT_EQ(t.fg(0, col), 1) << col;
    const Frame b = frame("echo 'a'|ls", {c, c, c, c, p, q, q, q, o, c, c}, "");
    t.feed(diff(a, b));
    const std::vector<int> want = {2, 2, 2, 2, -1, 3, 3, 3, 6, 2, 2};
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(t.fg(0, 2 + static_cast<int>(k)), want[k]) << k;
    EXPECT_EQ(diff(b, b), "");
    const Frame plain = render(prompt_of("> "), "echo 'a'|ls", 11, 20, 5);
    t.feed(diff(b, plain));
    t.expect_shows(plain, "styles taken away");
    for (int col = 2; col < 13; ++col) EXPECT_EQ(t.fg(0, col), -1) << col;

    const Frame offered = frame("git c", {}, "ommit");
    const Frame typed = frame("git co", {}, "mmit");
    EXPECT_EQ(diff(offered, typed), "o");
    // A suggestion that goes leaves nothing behind.
    Term u(5, 20);
    u.feed("> ");
    u.feed(diff(Frame{}, offered));
    const Frame gone = frame("git cx", {}, "");
    u.feed(diff(offered, gone));
    u.expect_shows(gone, "suggestion gone");
}

}  // namespace

namespace {

void expect_same_frame(const Frame& got, const Frame& want, const std::string& what) {
    EXPECT_EQ(got.rows, want.rows) << what;
    EXPECT_EQ(got.cursor_row, want.cursor_row) << what;
    EXPECT_EQ(got.cursor_col, want.cursor_col) << what;
    EXPECT_EQ(got.first_row, want.first_row) << what;
    EXPECT_EQ(got.prompt, want.prompt) << what;
    EXPECT_EQ(got.start_col, want.start_col) << what;
}

}  // namespace

// Laying out only what follows the cursor gives the frame render gives and the bytes diff
// writes, key after key: typed at the end (with a suggestion, over rows, taller than the
// screen), typed in front of a tail, the cursor moved right, after wide characters, and with
// styles; where a byte beside the cursor is not ASCII it declines and changes nothing.
TEST(RenderFrom, SameFrameAndBytesAsRenderingWhole) {
    struct State {
        std::string line;
        std::size_t cursor;
        std::string suggestion;
    };
    struct Row {
        const char* name;
        std::string prompt;
        int cols, screen_rows;
        std::vector<State> states;
        bool styled;  // every other word a command's colour
    };
    const std::string az = "abcdefghijklmnopqrstuvwxyz";
    std::vector<State> typed, suggested, in_front, right, wide, filled;
    for (std::size_t i = 0; i <= 45; ++i) typed.push_back({(az + az).substr(0, i), i, ""});
    for (std::size_t i = 0; i <= 26; ++i)
        suggested.push_back({az.substr(0, i), i, i < 26 ? az.substr(i) + " x" : ""});
    for (std::size_t i = 0; i <= 30; ++i) in_front.push_back({std::string(i, 'X') + az, i, ""});
    for (std::size_t i = 0; i <= 26; ++i) right.push_back({az, i, ""});
    for (std::size_t i = 0; i <= 20; ++i) wide.push_back({"漢字é " + az.substr(0, i), 9 + i, "漢 x"});
    for (std::size_t i = 0; i <= 12; ++i) filled.push_back({"abcdefg" + std::string(i, ' '), 7 + i, "zz"});
    const std::vector<Row> rows = {
        {"typed at the end, taller than the screen", ">>>", 10, 3, typed, false},
        {"typed at the end with a suggestion", "> ", 10, 8, suggested, false},
        {"with styles", "> ", 10, 8, suggested, true},
        {"typed in front of a tail", ">>>", 10, 4, in_front, false},
        {"the cursor moved right", "> ", 10, 8, right, false},
        {"after wide characters", "> ", 10, 8, wide, false},
        {"blanks up to a row's end and past it", ">>>", 10, 8, filled, true},
        {"a prompt that fills its row", "0123456789", 10, 8, suggested, false},
    };
    for (const Row& r : rows) {
        const PromptRow prompt = prompt_of(r.prompt);
        std::vector<CellStyle> styles;
        auto look_of = [&](const State& st) {
            LineLook look;
            look.suggestion = st.suggestion;
            look.colours = Colours::ansi;
            styles.assign(st.line.size(), CellStyle::plain);
            if (r.styled)
                for (std::size_t k = 0; k < st.line.size(); ++k)
                    styles[k] = (k / 3) % 2 ? CellStyle::command : CellStyle::bad_command;
            look.styles = styles;
            return look;
        };
        Frame shown = render(prompt, r.states[0].line, r.states[0].cursor, r.cols, r.screen_rows, nullptr,
                             look_of(r.states[0]));
        int redrawn = 0;
        for (std::size_t k = 1; k < r.states.size(); ++k) {
            const State& was = r.states[k - 1];
            const State& st = r.states[k];
            const std::string what = std::string(r.name) + ", key " + std::to_string(k);
            const LineLook look = look_of(st);
            const Frame want = render(prompt, st.line, st.cursor, r.cols, r.screen_rows, nullptr, look);
            Frame got = shown;
            const auto ascii = [](const std::string& s, std::size_t i) {
                return i >= s.size() || static_cast<unsigned char>(s[i]) < 0x80;
            };
            if (st.line.compare(0, was.cursor, was.line, 0, was.cursor) != 0 || !ascii(was.line, was.cursor))
                continue;  // a key the caller would draw in full
            const std::optional<std::string> bytes =
                redraw_from(got, st.line, was.cursor, st.cursor, nullptr, look);
            if ((was.cursor > 0 && !ascii(st.line, was.cursor - 1)) || !ascii(st.line, was.cursor)) {
                EXPECT_FALSE(bytes) << what;
                expect_same_frame(got, shown, what + " (declined)");
            } else {
                ASSERT_TRUE(bytes) << what;
                ++redrawn;
                expect_same_frame(got, want, what);
                EXPECT_EQ(*bytes, diff(shown, want)) << what;
            }
            shown = want;
        }
        EXPECT_GT(redrawn, 0) << r.name;
    }
}
