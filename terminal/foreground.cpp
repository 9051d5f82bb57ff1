#include "terminal/foreground.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "terminal/terminal.h"

namespace {

void ignore(int sig) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(sig, &ign, nullptr);
}

}  // namespace

bool terminal_take_control() {
    if (!terminal_is_tty()) return false;
    // Started in the background: wait to be brought to the foreground, as the stop a read
    // from the terminal would cause.
    for (;;) {
        const pid_t owner = ::tcgetpgrp(STDIN_FILENO);
        if (owner < 0) return false;
        if (owner == ::getpgrp()) break;
        ::kill(0, SIGTTIN);
    }
    const pid_t started_in = ::getpgrp();
    ignore(SIGTSTP);
    ignore(SIGTTIN);
    ignore(SIGTTOU);
    // A session leader already leads its group and cannot move.
    if (started_in != ::getpid() && ::setpgid(0, 0) != 0) return false;
    if (::tcsetpgrp(STDIN_FILENO, ::getpid()) != 0) {
        if (started_in != ::getpid()) ::setpgid(0, started_in);
        return false;
    }
    if (started_in != ::getpid()) terminal_set_exit_foreground(started_in);
    return true;
}

void terminal_hand_to(pid_t group) { ::tcsetpgrp(STDIN_FILENO, group); }

void terminal_take_back() { ::tcsetpgrp(STDIN_FILENO, ::getpgrp()); }

bool terminal_get_modes(termios& modes) { return ::tcgetattr(STDIN_FILENO, &modes) == 0; }

void terminal_set_modes(const termios& modes) { ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes); }
