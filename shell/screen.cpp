/*
 * Sends text and escape sequences to stdout through term_write, where stdio may hold them until
 * term_flush, and reports a fixed 80 by 25 screen.
 */
#include "shell/screen.h"

#include <cstdio>

namespace {
int g_cols = 80, g_rows = 25;
}

void v_init() {}
void v_dimen(int* cols, int* rows) { *cols = g_cols; *rows = g_rows; }
int screen_cols() { return g_cols; }
int screen_rows() { return g_rows; }
void v_ctype(int, int) {}
void v_clear() { term_write("\x1b[H\x1b[2J"); }
void v_gotoxy(int, int) {}
// The literal is split because "\x1b7" would take the 7 as another hex digit.
void v_save_cursor() { term_write("\x1b" "7"); }
void v_restore_cursor() { term_write("\x1b" "8"); }
void v_attrib(int) {}
void v_normal() {}
void v_printf(std::string_view text) { term_write(text); }
std::string_view sgr_for(int) { return {}; }
void term_write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
void term_flush() { std::fflush(stdout); }
