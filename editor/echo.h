// Text helpers of the edited line that keep no state: how wide text is, where the cursor
// stands after text is written, and the quote rules completion splits words by.
//
// Text is UTF-8, taken a grapheme cluster at a time (base/unicode.h): a cluster is one unit,
// a wide one takes its columns on one row; control characters show as ^X and bytes that are
// not UTF-8 as U+FFFD, so nothing in a line can send a control sequence to the terminal.
// Drawing the line is editor/line_view.h's.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

// Columns the text takes on the screen, with the widths the terminal was measured to draw
// (none: the table's).
int display_width(std::string_view utf8, const unicode::WidthOverrides* widths = nullptr);
void bell();                                       // refused key
int clean_buf(std::string& s);                     // drop pairs of adjacent quotes; new length
int quoted_word_end(std::string_view s, int pos);  // end of the word at or after pos

// Where the cursor stands after `text` is written from column `start_col` of a terminal
// `cols` wide (row 0 is the row it starts on). A cluster two columns wide that would straddle
// a row's end goes whole to the next row.
struct EchoPos {
    int row = 0;
    int col = 0;
};
EchoPos layout_end(std::string_view text, int start_col, int cols,
                   const unicode::WidthOverrides* widths = nullptr);
