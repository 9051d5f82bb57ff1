// The echo primitives: widths, units, the pure layout, the buffer helpers, and what the
// primitives leave on a real terminal screen (libvterm) for lines that wrap.
#include "editor/echo.h"

#include <fcntl.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "terminal/screen.h"

namespace {

TEST(EchoWidth, ColumnsOfText) {
    struct Row { const char* text; int cols; };
    const std::vector<Row> rows = {
        {"", 0}, {"abc", 3}, {"grüße", 5}, {"漢字", 4}, {"e\xcc\x81", 1},   // e + combining acute
        {"\x1b", 2},                  // shown as ^[
        {"\xff", 1}, {"\xc3", 1},     // not UTF-8: one replacement character each
        {"\xed\xa0\x80", 3},          // a surrogate is three bad bytes
        {"\xc2\x85", 1},              // a C1 control is shown as a replacement character
        {"😀x", 3},
    };
    for (const Row& r : rows) EXPECT_EQ(display_width(r.text), r.cols) << testing::PrintToString(std::string(r.text));
}

TEST(EchoUnits, StepOverWholeCharacters) {
    const std::string s = "aü漢e\xcc\x81\xff" "b";   // a, ü(2), 漢(3), e+mark(3), bad byte, b
    const std::vector<std::size_t> stops = {0, 1, 3, 6, 9, 10, 11};
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        EXPECT_EQ(unicode::next_boundary(s, stops[k]), stops[k + 1]);
        EXPECT_EQ(unicode::prev_boundary(s, stops[k + 1]), stops[k]);
    }
    EXPECT_EQ(unicode::prev_boundary(s, 0), 0u);
    EXPECT_EQ(unicode::next_boundary(s, 11), 11u);
}

TEST(EchoLayout, WhereTheCursorEnds) {
    struct Row { std::string text; int start, cols, row, col; };
    const std::vector<Row> rows = {
        {"", 5, 10, 0, 5},
        {"abcd", 5, 10, 0, 9},
        {"abcde", 5, 10, 1, 0},                 // exactly filling the row: next row, column 0
        {std::string(300, 'x'), 7, 40, 7, 27},
        {"abcd漢", 5, 10, 1, 2},                // the wide character does not fit in column 9
        {"abc漢", 5, 10, 1, 0},                 // it fits in columns 8 and 9
        {"漢字", 0, 1, 4, 0},                   // one column: never loops, never divides by zero
    };
    for (const Row& r : rows) {
        const EchoPos p = layout_end(r.text, r.start, r.cols);
        EXPECT_EQ(p.row, r.row) << r.text.substr(0, 20) << " at " << r.start << "/" << r.cols;
        EXPECT_EQ(p.col, r.col) << r.text.substr(0, 20) << " at " << r.start << "/" << r.cols;
    }
}

TEST(EchoBuffers, CleanBufDropsAdjacentQuotePairs) {
    struct Row { std::string in, out; };
    const std::vector<Row> rows = {
        {"\"\"\"\"", ""}, {"\"\"\"", "\""}, {"\"ab\"\"cd\"", "\"abcd\""}, {"plain", "plain"}, {"", ""},
        {"a\"\"b", "ab"},
    };
    for (Row r : rows) {
        std::string s = r.in;
        EXPECT_EQ(clean_buf(s), static_cast<int>(r.out.size())) << r.in;
        EXPECT_EQ(s, r.out) << r.in;
    }
}

TEST(EchoBuffers, ReposFindsTheEndOfTheWord) {
    struct Row { const char* s; int pos, want; };
    const std::vector<Row> rows = {
        {"ab cd", 0, 2}, {"ab cd", 2, 2}, {"ab cd", 3, 5}, {"ab cd", 9, 5},
        {"a \"b c\" d", 2, 7},   // the blank inside quotes is skipped
        {"a \"b c", 2, 6},        // an unclosed quote runs to the end
        {"", 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(quoted_word_end(r.s, r.pos), r.want) << r.s << " from " << r.pos;
}

// ---- on a screen --------------------------------------------------------------------------

// Runs `draw` with standard output captured, feeds what it wrote to a terminal emulator
// `cols` wide whose cursor starts at `start`, and hands the emulator to `check`.
class EchoScreen : public testing::Test {
protected:
    static constexpr int kRows = 8;

    void render(int cols, int start, const std::function<void()>& draw) {
        std::fflush(stdout);
        const int saved_out = ::dup(1), saved_in = ::dup(0);
        std::FILE* capture = std::tmpfile();
        ASSERT_NE(capture, nullptr);
        ::dup2(::fileno(capture), 1);
        const int null_in = ::open("/dev/null", O_RDONLY);
        ::dup2(null_in, 0);
        ::close(null_in);
        ::setenv("COLUMNS", std::to_string(cols).c_str(), 1);
        ::setenv("LINES", std::to_string(kRows).c_str(), 1);
        refresh_screen_size();
        echo_begin(start);
        draw();
        std::fflush(stdout);
        ::dup2(saved_out, 1);
        ::dup2(saved_in, 0);
        ::close(saved_out);
        ::close(saved_in);
        std::rewind(capture);
        bytes_.clear();
        for (int c; (c = std::fgetc(capture)) != EOF;) bytes_.push_back(static_cast<char>(c));
        std::fclose(capture);

        vt_ = vterm_new(kRows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
        const std::string prefix = std::string(static_cast<std::size_t>(start), '>');
        vterm_input_write(vt_, prefix.data(), prefix.size());
        vterm_input_write(vt_, bytes_.data(), bytes_.size());
        cols_ = cols;
    }
    void TearDown() override {
        if (vt_) vterm_free(vt_);
    }

    std::string row(int r) const {
        std::string out;
        for (int c = 0; c < cols_; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.width == 0 || (cell.chars[0] == 0xFFFFFFFF)) continue;
            if (cell.chars[0] == 0) { out += ' '; continue; }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
                const uint32_t u = cell.chars[i];
                if (u < 0x80) out += static_cast<char>(u);
                else if (u < 0x800) { out += static_cast<char>(0xC0 | (u >> 6)); out += static_cast<char>(0x80 | (u & 0x3F)); }
                else if (u < 0x10000) { out += static_cast<char>(0xE0 | (u >> 12)); out += static_cast<char>(0x80 | ((u >> 6) & 0x3F)); out += static_cast<char>(0x80 | (u & 0x3F)); }
                else { out += static_cast<char>(0xF0 | (u >> 18)); out += static_cast<char>(0x80 | ((u >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((u >> 6) & 0x3F)); out += static_cast<char>(0x80 | (u & 0x3F)); }
            }
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    VTermPos cursor() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p;
    }
    void expect_screen(const std::vector<std::string>& rows, int crow, int ccol) const {
        for (int r = 0; r < kRows; ++r) {
            const std::string want = r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : "";
            EXPECT_EQ(row(r), want) << "row " << r << "; output " << testing::PrintToString(bytes_);
        }
        EXPECT_EQ(cursor().row, crow) << testing::PrintToString(bytes_);
        EXPECT_EQ(cursor().col, ccol) << testing::PrintToString(bytes_);
    }

    std::string bytes_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int cols_ = 0;
};

TEST_F(EchoScreen, MovesCrossRowBoundariesBothWays) {
    render(10, 3, [] {
        echo_put("abcdefghijklmnop");   // 7 on the first row, 9 on the second
        backtrack(12);                   // back onto the first row, before 'e'
        pstring("XY");                   // drawn in place, cursor stays
        forward(9);                      // onto the second row, before 'n'
    });
    expect_screen({">>>abcdXYg", "hijklmnop"}, 1, 6);
}

TEST_F(EchoScreen, RubOutAndEraseAcrossARowBoundary) {
    render(10, 3, [] {
        echo_put("abcdefghij");   // row 0: abcdefg, row 1: hij
        backspace(5);             // rubs out f..j, cursor where f stood
        erase(0);
        put_blanks(-1);
    });
    expect_screen({">>>abcde"}, 0, 8);
}

TEST_F(EchoScreen, WriteEndingAtTheRowEndLeavesTheCursorOnTheNextRow) {
    render(10, 3, [] {
        echo_put("abcdefg");      // fills row 0 exactly
        backtrack(1);
        forward(1);
        echo_put("h");
    });
    expect_screen({">>>abcdefg", "h"}, 1, 1);
}

TEST_F(EchoScreen, WideCharacterAtTheRowEnd) {
    render(10, 3, [] {
        echo_put("abcdef漢字x");  // 漢 does not fit in column 9
        backtrack(5);              // over x, 字 and 漢: before 漢 on row 1
        backtrack(1);              // over the blank left at the row's end: before f
        forward(3);                // over f and 漢: before 字
    });
    expect_screen({">>>abcdef", "漢字x"}, 1, 2);
}

TEST_F(EchoScreen, ShortenedTailIsBlankedByWhatWasShown) {
    render(10, 3, [] {
        echo_put("abcdef漢x");   // row 0 ends with a gap, 漢x on row 1
        backtrack(9);             // to the start
        echo_put("bcdef漢x");     // the line without its first character: 漢 now fits row 0
        echo_clear_after();
    });
    expect_screen({">>>bcdef漢", "x"}, 1, 1);
}

TEST_F(EchoScreen, ControlCharactersAndBadBytesNeverReachTheTerminalRaw) {
    render(20, 0, [] { echo_put("a\x1b[31mb\x07\xff"); });
    EXPECT_EQ(bytes_.find('\x1b'), std::string::npos);
    EXPECT_EQ(bytes_.find('\x07'), std::string::npos);
    expect_screen({"a^[[31mb^G\xEF\xBF\xBD"}, 0, 11);
}

TEST_F(EchoScreen, RedrawReplacesALongerLine) {
    render(10, 3, [] {
        echo_put("abcdefghijklmn");
        echo_redraw("xyz", 1);
    });
    expect_screen({">>>xyz"}, 0, 4);
}

}  // namespace
