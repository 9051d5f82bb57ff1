/*
 * Draws nothing: wm_create answers 1 whatever its arguments, a valid positive handle, and the
 * other calls have no effect.
 */
#include "shell/window.h"

void wm_init(int) {}
int wm_create(int, int, int, int, int, int, int) { return 1; }
void wm_open(int) {}
void wm_attrib(int, int) {}
void wm_puts_at(int, int, int, std::string_view) {}
void wm_gotoxy(int, int, int) {}
void wm_cursor(int) {}
void wm_scroll(int, int) {}
void wm_ins_line(int, int, int) {}
void wm_close_all() {}
void wm_exit() {}
