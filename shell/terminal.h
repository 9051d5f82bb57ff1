// The terminal's modes: raw while keys are read, the user's own mode whenever anything else
// runs, and always restored on exit and on fatal signals.
#pragma once

bool terminal_is_tty();        // standard input is a terminal
bool output_is_tty();          // standard output is a terminal
void terminal_init();          // save the mode, install restore handlers; once at start
void terminal_raw();           // enter raw mode (no-op when already raw or not a tty)
void terminal_restore();       // back to the saved mode and the default cursor shape
