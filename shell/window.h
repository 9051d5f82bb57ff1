// Text windows drawn on the terminal's alternate screen. Closing the last window returns to the
// main screen exactly as it was.
#pragma once

#include <string_view>

void wm_init(int max_windows);
// Interior spans columns x0..x1, rows y0..y1; border 1 single, 2 double. Returns a handle > 0.
int wm_create(int x0, int y0, int x1, int y1, int border, int battr, int wattr);
void wm_open(int win);
void wm_attrib(int win, int attr);
void wm_puts_at(int win, int x, int y, std::string_view text);
void wm_gotoxy(int win, int x, int y);
void wm_cursor(int win);       // the console cursor follows window win; 0 hides it
void wm_scroll(int win, int n);
void wm_ins_line(int win, int row, int n);
void wm_close_all();
void wm_exit();
