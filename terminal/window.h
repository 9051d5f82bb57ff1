// Text windows drawn on the terminal's alternate screen. Closing the last window returns to the
// main screen exactly as it was.
//
// A terminal cannot hand back what lies under a window, so the first window that opens switches
// to the alternate screen (which the terminal keeps apart from the main screen, cursor
// included) and the windows are drawn there over a blank screen. The layer keeps every open
// window's cells, so it can repaint the whole alternate screen at any time (after a resize, or
// when one window of several is moved).
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

void wm_init(int max_windows);
// Interior spans columns x0..x1, rows y0..y1; border 1 single, 2 double. Returns a handle > 0,
// or 0 when wm_init's limit is reached.
int wm_create(int x0, int y0, int x1, int y1, int border, int battr, int wattr);
void wm_open(int win);
void wm_attrib(int win, int attr);
void wm_puts_at(int win, int x, int y, std::string_view text, const unicode::WidthOverrides* widths = nullptr);
void wm_gotoxy(int win, int x, int y);
void wm_cursor(int win);       // the console cursor follows window win; 0 hides it
void wm_scroll(int win, int n);
void wm_ins_line(int win, int row, int n);
void wm_close_all();
void wm_exit();

// Gives an open window a new interior (after the terminal was resized) and repaints the
// alternate screen. The cells that still fit are kept; new cells are blank.
void wm_relocate(int win, int x0, int y0, int x1, int y1);
// True while a window is shown (the terminal is on the alternate screen).
bool wm_active();
// The bytes that put the terminal back on its main screen with a visible cursor; for code that
// must restore the terminal on a fatal path while a window may be open.
std::string_view wm_leave_sequence();

// Columns a text takes in a window, a grapheme cluster at a time with the widths of
// base/unicode.h (`widths`: as measured on the terminal): control characters and invalid UTF-8
// show as one '?' each.
int wm_text_width(std::string_view text, const unicode::WidthOverrides* widths = nullptr);
// The text as a window shows it, exactly `width` columns: cut at the last whole cluster that
// fits (a wide one that would straddle the edge becomes blanks), padded with blanks.
std::string wm_fit(std::string_view text, int width, const unicode::WidthOverrides* widths = nullptr);
// The same, but a text too wide loses its middle to an ellipsis ("\u2026", "..." without a
// UTF-8 locale) and keeps its start and its end, so that names which differ near the end still
// look different.
std::string wm_shorten(std::string_view text, int width, const unicode::WidthOverrides* widths = nullptr);
// A short ASCII text on the window's bottom border, at its right ("" for none).
void wm_label(int win, std::string_view label);
// True when the locale asks for UTF-8 (frames then use the box-drawing characters).
bool wm_utf8_locale();
