// The screen layer: the only module (with the keyboard decoder) that knows escape sequences.
// Attributes are 16-colour text attributes: background in the high nibble, foreground low.
#pragma once

#include <string_view>

void refresh_screen_size();                       // re-read the screen size (before every prompt)
void v_dimen(int* cols, int* rows);  // size read by the last refresh_screen_size
int screen_cols();
int screen_rows();
void v_ctype(int start, int end);    // (13,14) underline, (6,14) block; -1,-1 the default
void v_clear();                      // clear the screen, home the cursor
void v_gotoxy(int x, int y);         // (0,0) is the top left corner
void v_save_cursor();
void v_restore_cursor();
void v_attrib(int attr);             // attribute for later v_printf output
int v_getattr();                     // the attribute set by the last v_attrib (-1: normal)
void v_normal();                     // back to the terminal's normal attribute
void v_printf(std::string_view text);
std::string_view sgr_for(int attr);  // SGR sequence for an attribute (reverse video under NO_COLOR)
void term_write(std::string_view bytes);  // buffered; flushed by read_kbd and before programs run
void term_flush();

// Relative cursor moves for the echo layer (no-ops for 0); they never scroll.
void v_cursor_up(int n);
void v_cursor_down(int n);
void v_cursor_left(int n);
void v_cursor_right(int n);
void v_clear_to_end();               // blank from the cursor to the end of the screen
