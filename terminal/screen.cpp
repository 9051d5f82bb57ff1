// Every control sequence the shell sends to the terminal:
//
//   ESC [ n SP q     DECSCUSR cursor shape: 0 the default, 2 steady block, 4 steady underline
//   ESC [ ? n c      the same on the Linux console (TERM=linux): 0 default, 2 underline, 6 block
//   ESC [ H          cursor home                ESC [ 2 J   clear the screen
//   ESC [ r ; c H    cursor to row r, column c (1-based)
//   ESC [ n A/B/C/D  cursor up/down/right/left by n (stops at the screen's edge)
//   ESC [ J          clear from the cursor to the end of the screen
//   ESC 7 / ESC 8    save / restore the cursor position (DECSC / DECRC)
//   ESC [ ? 1049 h   the alternate screen, the cursor saved (unless on it already)
//   ESC [ ? 1049 l   the main screen, the cursor as it was saved
//   ESC [ ? 25 h     show the cursor
//   ESC [ ? n l      no mouse reports (n 1000, 1002, 1003)
//   ESC [ 0 ; ... m  SGR: 30-37/90-97 foreground, 40-47/100-107 background, 7 reverse, 0 reset
//   BS, BEL          cursor one column left; the bell
//
// The window manager, the title and the terminal query (terminal/window, terminal/title,
// terminal/terminal) keep their own sequences next to the code that sends them.

#include "terminal/screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminal/terminal.h"

namespace {

constexpr int kDefaultCols = 80;
constexpr int kDefaultRows = 25;

// Attribute colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
bool linux_console() {
    const char* t = std::getenv("TERM");
    return t && std::strcmp(t, "linux") == 0;
}
bool dumb_terminal() {
    const char* t = std::getenv("TERM");
    return t && std::strcmp(t, "dumb") == 0;
}
// Cursor-shape and colour sequences only make sense on a terminal that understands them.
bool fancy_output() { return output_is_tty() && !dumb_terminal(); }

int env_int(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (*end == '\0' && n > 0 && n < 100000) ? static_cast<int>(n) : 0;
}

void move(int n, char final) {
    if (n <= 0 || !fancy_output()) return;
    if (n == 1 && final == 'D') {
        term_write("\b");
        return;
    }
    char buf[32];
    const int len = n == 1 ? std::snprintf(buf, sizeof buf, "\x1b[%c", final)
                           : std::snprintf(buf, sizeof buf, "\x1b[%d%c", n, final);
    term_write(std::string_view(buf, static_cast<std::size_t>(len)));
}

}  // namespace

ScreenSize measure_screen() {
    winsize ws{};
    if ((::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 || ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) &&
        ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    const int c = env_int("COLUMNS"), r = env_int("LINES");
    return {c > 0 ? c : kDefaultCols, r > 0 ? r : kDefaultRows};
}

ScreenSize refresh_screen_size() {
    terminal_take_resize();
    return measure_screen();
}

int screen_cols() { return measure_screen().cols; }
int screen_rows() { return measure_screen().rows; }

void set_cursor_shape(CursorShape shape) {
    if (!fancy_output()) return;
    const bool console = linux_console();
    if (shape == CursorShape::terminal_default) {
        term_write(console ? "\x1b[?0c" : "\x1b[0 q");
        terminal_set_exit_sequence(nullptr);
        return;
    }
    const bool underline = shape == CursorShape::underline;
    if (console)
        term_write(underline ? "\x1b[?2c" : "\x1b[?6c");
    else
        term_write(underline ? "\x1b[4 q" : "\x1b[2 q");
    terminal_set_exit_sequence(console ? "\x1b[?0c" : "\x1b[0 q");
}

void reset_screen_for_prompt(bool after_cut_short) {
    if (!fancy_output()) return;
    // After a program that was killed or stopped, which had no chance to leave the alternate
    // screen: entering it saves the cursor (where the program found it, when it is on already)
    // and leaving it restores that, so on the main screen nothing moves. (Leaving alone would
    // restore a cursor saved long ago in some terminals.)
    if (after_cut_short) term_write("\x1b[?1049h\x1b[?1049l");
    term_write("\x1b[?25h\x1b[?1000l\x1b[?1002l\x1b[?1003l");
}

void v_clear() {
    if (fancy_output()) term_write("\x1b[H\x1b[2J");
}

bool screen_addressable() { return fancy_output(); }

void v_gotoxy(int x, int y) {
    if (!fancy_output()) return;
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", (y < 0 ? 0 : y) + 1, (x < 0 ? 0 : x) + 1);
    term_write(std::string_view(buf, static_cast<std::size_t>(n)));
}

void v_save_cursor() {
    if (!fancy_output()) return;
    term_write(
        "\x1b"
        "7");
}
void v_restore_cursor() {
    if (!fancy_output()) return;
    term_write(
        "\x1b"
        "8");
}
void v_printf(int attr, std::string_view text) {
    const bool colour = attr >= 0 && fancy_output();
    if (colour) term_write(sgr_for(attr));
    term_write(text);
    if (colour) term_write("\x1b[0m");
}

std::string_view sgr_for(int attr) {
    // One sequence per attribute, built once.
    static std::array<std::string, 256> colour, plain;
    attr &= 0xFF;
    const bool no_color = env_set("NO_COLOR");
    std::string& s = (no_color ? plain : colour)[static_cast<std::size_t>(attr)];
    if (!s.empty()) return s;
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    if (no_color) {
        // Dark text on a lighter ground (a selected row) shows as reverse video.
        s = bg > fg ? "\x1b[0;7m" : "\x1b[0m";
        return s;
    }
    const int f = kPcToAnsi[static_cast<std::size_t>(fg & 7)];
    const int b = kPcToAnsi[static_cast<std::size_t>(bg & 7)];
    char buf[48];
    if (linux_console()) {
        // The console shows bold as bright text and blink as a bright background.
        std::snprintf(buf, sizeof buf, "\x1b[0;%s%s3%d;4%dm", fg & 8 ? "1;" : "", bg & 8 ? "5;" : "", f, b);
    } else {
        std::snprintf(buf, sizeof buf, "\x1b[0;%d;%dm", (fg & 8 ? 90 : 30) + f, (bg & 8 ? 100 : 40) + b);
    }
    s = buf;
    return s;
}

void term_write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
void term_flush() { std::fflush(stdout); }

void v_cursor_up(int n) { move(n, 'A'); }
void v_cursor_down(int n) { move(n, 'B'); }
void v_cursor_left(int n) { move(n, 'D'); }
void v_cursor_right(int n) { move(n, 'C'); }
void v_clear_to_end() {
    if (fancy_output()) term_write("\x1b[J");
}
