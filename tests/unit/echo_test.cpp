// The stateless text helpers of the line: widths, units, the pure layout, the buffer helpers.
// What the line leaves on a screen is tested with the renderer (render_test.cpp).
#include "editor/echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EchoWidth, ColumnsOfText) {
    struct Row {
        const char* text;
        int cols;
    };
    const std::vector<Row> rows = {
        {"", 0},
        {"abc", 3},
        {"grüße", 5},
        {"漢字", 4},
        {"e\xcc\x81", 1},  // e + combining acute
        {"\x1b", 2},       // shown as ^[
        {"\xff", 1},
        {"\xc3", 1},          // not UTF-8: one replacement character each
        {"\xed\xa0\x80", 3},  // a surrogate is three bad bytes
        {"\xc2\x85", 1},      // a C1 control is shown as a replacement character
        {"😀x", 3},
    };
    for (const Row& r : rows)
        EXPECT_EQ(display_width(r.text), r.cols) << testing::PrintToString(std::string(r.text));
}

TEST(EchoUnits, StepOverWholeCharacters) {
    const std::string s =
        "aü漢e\xcc\x81\xff"
        "b";  // a, ü(2), 漢(3), e+mark(3), bad byte, b
    const std::vector<std::size_t> stops = {0, 1, 3, 6, 9, 10, 11};
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        EXPECT_EQ(unicode::next_boundary(s, stops[k]), stops[k + 1]);
        EXPECT_EQ(unicode::prev_boundary(s, stops[k + 1]), stops[k]);
    }
    EXPECT_EQ(unicode::prev_boundary(s, 0), 0u);
    EXPECT_EQ(unicode::next_boundary(s, 11), 11u);
}

TEST(EchoLayout, WhereTheCursorEnds) {
    struct Row {
        std::string text;
        int start, cols, row, col;
    };
    const std::vector<Row> rows = {
        {"", 5, 10, 0, 5},
        {"abcd", 5, 10, 0, 9},
        {"abcde", 5, 10, 1, 0},  // exactly filling the row: next row, column 0
        {std::string(300, 'x'), 7, 40, 7, 27},
        {"abcd漢", 5, 10, 1, 2},  // the wide character does not fit in column 9
        {"abc漢", 5, 10, 1, 0},   // it fits in columns 8 and 9
        {"漢字", 0, 1, 4, 0},     // one column: never loops, never divides by zero
    };
    for (const Row& r : rows) {
        const EchoPos p = layout_end(r.text, r.start, r.cols);
        EXPECT_EQ(p.row, r.row) << r.text.substr(0, 20) << " at " << r.start << "/" << r.cols;
        EXPECT_EQ(p.col, r.col) << r.text.substr(0, 20) << " at " << r.start << "/" << r.cols;
    }
}

TEST(EchoBuffers, CleanBufDropsAdjacentQuotePairs) {
    struct Row {
        std::string in, out;
    };
    const std::vector<Row> rows = {
        {"\"\"\"\"", ""},   {"\"\"\"", "\""}, {"\"ab\"\"cd\"", "\"abcd\""},
        {"plain", "plain"}, {"", ""},         {"a\"\"b", "ab"},
    };
    for (Row r : rows) {
        std::string s = r.in;
        EXPECT_EQ(clean_buf(s), static_cast<int>(r.out.size())) << r.in;
        EXPECT_EQ(s, r.out) << r.in;
    }
}

TEST(EchoBuffers, ReposFindsTheEndOfTheWord) {
    struct Row {
        const char* s;
        int pos, want;
    };
    const std::vector<Row> rows = {
        {"ab cd", 0, 2},   {"ab cd", 2, 2},       {"ab cd", 3, 5},
        {"ab cd", 9, 5},   {"a \"b c\" d", 2, 7},  // the blank inside quotes is skipped
        {"a \"b c", 2, 6},                         // an unclosed quote runs to the end
        {"", 0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(quoted_word_end(r.s, r.pos), r.want) << r.s << " from " << r.pos;
}

}  // namespace
