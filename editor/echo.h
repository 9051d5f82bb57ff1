// Echo primitives: keep the terminal in step with the edited line by writing characters,
// cursor moves and blanks. Counts are display columns; the layer tracks the cursor's column
// so that moves cross row boundaries of a line wider than the terminal.
#pragma once

#include <string>
#include <string_view>

int display_width(std::string_view utf8);   // columns the text takes on the screen
void echo_begin(int start_column);          // a new line starts at this column (after the prompt)
void echo_put(std::string_view text);       // write text; the cursor moves past it
void pspace(int n);                         // n blanks; the cursor moves n right
void backspace(int n);                      // rub out n columns to the left
void backtrack(int n);                      // move n columns left
void forward(int n);                        // move n columns right over what is shown
void erase(int n);                          // blank n columns from the cursor, stay
void pstring(std::string_view s);           // draw s from the cursor, come back
void bell();                                // refused key
int clean_buf(std::string& s);              // drop pairs of adjacent quotes; new length
int repos(std::string_view s, int pos);     // end of the word at or after pos
