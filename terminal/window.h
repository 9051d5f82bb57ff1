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

#include <vector>

#include "base/unicode.h"
#include "terminal/screen.h"

class Keyboard;

// Whether the terminal keeps an alternate screen apart from the main one: a fact of the
// terminal, learnt once per session by a probe (the terminal asked where its cursor went)
// before the first window opens. A terminal without one (GNU screen's default, the Linux
// console) gets its windows on the main screen, and the rows they covered cleared when the last
// one closes. Until the probe has answered, the terminal is taken to have one. The session
// keeps one and hands it to every window manager.
class AlternateScreen {
public:
    void learn(Keyboard& keyboard);  // the probe, unless it has answered already
    bool present() const { return known_ != Known::missing; }

private:
    enum class Known { unknown, present, missing };
    Known known_ = Known::unknown;
};

// The open windows of one list (a chooser, a popup) and the alternate screen under them, drawn
// where `alternate` says the terminal can give back what they cover. The screen's size is the
// one it was given: a resize hands it the new one (relocate). Text takes the widths `widths`
// gives (as measured on the terminal; none: the table's). Both must outlive the manager.
class WindowManager {
public:
    WindowManager(const AlternateScreen& alternate, int max_windows, ScreenSize screen,
                  const unicode::WidthOverrides* widths = nullptr);
    ~WindowManager();  // every window closed, the main screen back, output flushed
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Interior spans columns x0..x1, rows y0..y1; border 1 single, 2 double. Returns a handle
    // > 0, or 0 when the limit of windows is reached.
    int create(int x0, int y0, int x1, int y1, int border, int battr, int wattr);
    void open(int win);
    void attrib(int win, int attr);
    void puts_at(int win, int x, int y, std::string_view text);
    void gotoxy(int win, int x, int y);
    void cursor(int win);  // the console cursor follows window win; 0 hides it
    void scroll(int win, int n);
    void ins_line(int win, int row, int n);
    // A short ASCII text on the window's bottom border, at its right ("" for none).
    void label(int win, std::string_view text);
    // Gives an open window a new interior on a screen of the new size (after the terminal was
    // resized) and repaints the alternate screen. The cells that still fit are kept; new
    // cells are blank.
    void relocate(int win, ScreenSize screen, int x0, int y0, int x1, int y1);
    void close_all();
    // True while a window is shown (on the alternate screen, or on the main one).
    bool active() const { return alt_ || main_; }

private:
    struct Win;
    Win* get(int win);
    bool on_screen(int x, int y) const;
    void draw_row(std::string& out, Win& w, int y) const;
    void draw_frame(std::string& out, const Win& w) const;
    void finish(std::string& out);
    void repaint_all();

    const AlternateScreen& alternate_;
    std::vector<Win> wins_;
    int max_;
    ScreenSize screen_;
    const unicode::WidthOverrides* widths_;
    bool alt_ = false;
    bool main_ = false;  // windows shown on the main screen (the terminal has no alternate one)
    // The screen rows the windows have covered, frames included, while on the main screen.
    int covered_top_ = 0, covered_bottom_ = -1;
    void cover(const Win& w);
    void clear_covered(std::string& out) const;
    int cursor_win_ = 0;
    std::vector<int> stack_;  // open windows, bottom first
};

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
// True when the locale asks for UTF-8 (frames then use the box-drawing characters).
bool wm_utf8_locale();
