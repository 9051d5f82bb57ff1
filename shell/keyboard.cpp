/*
 * Reads standard input a byte at a time, flushing stdout first so pending text shows before the
 * wait.
 */
#include "shell/keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

int read_kbd(bool) {
    std::fflush(stdout);
    unsigned char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0) return kKeyEof;
        // A read interrupted by a signal is retried; other errors count as end of input.
        if (errno != EINTR) return kKeyEof;
    }
}

void kbd_unread(std::string_view) {}
