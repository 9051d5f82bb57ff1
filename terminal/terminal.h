// The terminal's modes: raw while keys are read, the user's own mode whenever anything else
// runs, and always restored on exit and on fatal signals.
#pragma once

#include <sys/types.h>

#include <cstddef>

bool terminal_is_tty();  // standard input is a terminal
bool output_is_tty();    // standard output is a terminal
void terminal_init();    // save the mode, install restore handlers; once at start
// Enters raw mode (no-op when already raw or not a tty), with xterm's meta-sends-escape mode on
// so that Alt and a key arrive as ESC and the key. Returns how many bytes were already waiting,
// typed in the terminal's own mode, in which Enter arrives as a line feed.
std::size_t terminal_raw();
// Back to the saved mode, the default cursor shape, bracketed paste off and the terminal's own
// meta-sends-escape setting.
void terminal_restore();
// The terminal's own mode with the echo off (the Ctrl-C echo included), while the shell draws
// something a typed key must not disturb; the modes saved for the next program are the ones
// from before, and every restore (terminal_restore, raw mode, the ends of the shell) puts them
// back.
void terminal_quiet();
// Puts back the modes the terminal had when raw mode was last entered, whatever they are now:
// after a program that died or stopped leaving the terminal in a mode of its own.
void terminal_reset_modes();
// The process group that gets the terminal back when the shell ends (0: none).
void terminal_set_exit_foreground(pid_t group);
// All of terminal_restore, and what only the end of the shell gives back (the title); on
// every way out, and from the handlers of the signals that end the shell.
void terminal_restore_at_exit();
// Turns on bracketed paste while a line is read (on a terminal); every restore turns it off.
void terminal_paste_marks_on();

#include <optional>
#include <string>
#include <string_view>

class Keyboard;

// Sends a query to the terminal and returns its reply up to and including `terminator`, or ""
// when none comes within timeout_ms. Other bytes that arrive meanwhile are kept as typed keys
// on `keyboard`. `fenced`, for a query not every terminal answers: the query is followed by one
// every terminal answers (primary device attributes), and the wait ends when that answer comes.
// Only before any key is read, or while no typed key waits; never on a terminal that is not a
// tty.
std::string terminal_query(Keyboard& keyboard, std::string_view request, std::string_view terminator,
                           int timeout_ms, bool fenced = false);

// Where the terminal's cursor is (0-based), by a cursor position report; none when typed keys
// wait (a reply must never mix with them), on a terminal that takes no control sequences, or
// without an answer within timeout_ms. For a moment when the picture the shell keeps may be
// wrong (after a resize).
struct CursorPosition {
    int row = 0;
    int col = 0;
};
std::optional<CursorPosition> terminal_cursor_position(Keyboard& keyboard, int timeout_ms);
// Writes `before` (a move, a sample to measure), then asks where the cursor is: none without an
// answer within timeout_ms. Asks whatever waits: for a caller that checked the terminal and
// the typed keys itself, before it began.
std::optional<CursorPosition> terminal_cursor_after(Keyboard& keyboard, std::string_view before,
                                                    int timeout_ms);

// For the keyboard: a descriptor that becomes readable when a signal (a resize) arrives while
// waiting for a key, or -1; and whether the terminal was resized since the last call.
int terminal_wake_fd();
bool terminal_take_resize();
void terminal_drain_wake();  // the wake-up consumed, the resize note kept
// For the screen layer: the bytes (a string literal) that undo what it changed in the terminal's
// state, such as the cursor shape; written on restore and by the fatal-signal handlers. Null
// when there is nothing to undo.
void terminal_set_exit_sequence(const char* literal);
// The same for the window manager (leaving the alternate screen); written before the above.
void terminal_set_window_exit_sequence(const char* literal);
// True while such a sequence is set: a window has the terminal on the alternate screen.
bool terminal_window_shown();
// The same for the title (the terminal's own title back, the title stack popped); written last,
// and only when the shell ends. The bytes are copied; empty: nothing to undo. false, and nothing
// set, when they do not fit the registry's room for them.
bool terminal_set_title_exit_sequence(std::string_view bytes);
// The title's bytes as they stand ("" when none are set).
std::string terminal_title_exit_sequence();
