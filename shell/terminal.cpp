/*
 * Reports whether standard input and output are terminals; mode changes do nothing and queries
 * return empty.
 */
#include "shell/terminal.h"

#include <unistd.h>

bool terminal_is_tty() { return ::isatty(STDIN_FILENO) == 1; }
bool output_is_tty() { return ::isatty(STDOUT_FILENO) == 1; }
void terminal_init() {}
void terminal_raw() {}
void terminal_restore() {}

std::string terminal_query(std::string_view, std::string_view, int) { return {}; }
