// Echo primitives: keep the terminal in step with the edited line by writing characters,
// cursor moves and blanks. Counts are display columns; the layer tracks the cursor's column
// so that moves cross row boundaries of a line wider than the terminal.
//
// Text is UTF-8, written a grapheme cluster at a time (base/unicode.h): a cluster is one unit,
// a wide one takes its columns on one row; control characters show as ^X and bytes that are
// not UTF-8 as U+FFFD, so nothing in a line can send a control sequence to the terminal.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

// Columns the text takes on the screen, with the widths the line was begun with.
int display_width(std::string_view utf8);
// A new line starts at this column (after the prompt). Clusters take the widths the terminal
// was measured to draw (`widths`, which must outlive the line), else the table's.
void echo_begin(int start_column, const unicode::WidthOverrides* widths = nullptr);
void echo_put(std::string_view text);       // write text; the cursor moves past it
void put_blanks(int n);                         // n blanks; the cursor moves n right
void backspace(int n);                      // rub out n columns to the left
void backtrack(int n);                      // move n columns left
void forward(int n);                        // move n columns right over what is shown
void erase(int n);                          // blank n columns from the cursor, stay
void pstring(std::string_view s);           // draw s from the cursor, come back
void bell();                                // refused key
int clean_buf(std::string& s);              // drop pairs of adjacent quotes; new length
int quoted_word_end(std::string_view s, int pos);     // end of the word at or after pos

// Blanks whatever the line showed beyond the cursor (after writing a shortened tail: a
// wide character that no longer wraps frees a cell that a column count does not see).
void echo_clear_after();

// Redraws `line` from its start (after the prompt) with the cursor at byte `pos`, blanking
// whatever the line showed beyond its new end. For changes the editor cannot express as a
// tail redraw (a completion that rewrote the line, a resize).
void echo_redraw(std::string_view line, int pos);
// The terminal now has `cols` columns; `line` is shown with the cursor at byte `pos`, after
// a prompt whose last row is `prompt_row`, `prompt_width` columns wide when not wrapped.
void echo_resize(int cols, std::string_view line, int pos, std::string_view prompt_row, int prompt_width);

// Pure layout, for tests and for the layer itself: where the cursor stands after `text` is
// written from column `start_col` of a terminal `cols` wide (row 0 is the row it starts on).
struct EchoPos {
    int row = 0;
    int col = 0;
};
EchoPos layout_end(std::string_view text, int start_col, int cols, const unicode::WidthOverrides* widths = nullptr);
