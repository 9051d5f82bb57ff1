// Which process group the terminal belongs to: the shell's own while it reads a line, the
// program's while one runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

// Takes the terminal as an interactive shell does: waits to be in the foreground, makes a
// process group of its own the terminal's foreground group, and ignores the stop signals of
// the terminal from then on. False (nothing changed) when standard input is not a terminal or
// the terminal cannot be taken.
bool terminal_take_control();
// Makes `group` the terminal's foreground group.
void terminal_hand_to(pid_t group);
// The shell's own group gets the terminal back.
void terminal_take_back();
// The terminal's modes now (false when they cannot be read), and set back.
bool terminal_get_modes(termios& modes);
void terminal_set_modes(const termios& modes);
