// Memory running out ends the shell through an uncaught std::bad_alloc and std::terminate;
// that way out must give the terminal back too, and before the runtime's report, which would
// otherwise be written on the alternate screen and vanish with it. Run in a child on a
// pseudo-terminal of its own.
#include "terminal/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <string>

namespace {

// Out of the test framework's reach: an exception leaving a noexcept function goes straight to
// std::terminate, as one that leaves main does.
void throw_bad_alloc() { throw std::bad_alloc(); }
void (*volatile g_thrower)() = throw_bad_alloc;
void run_out_of_memory() noexcept { g_thrower(); }

TEST(TerminalTerminate, AnUncaughtBadAllocRestoresTheTerminalBeforeTheAbort) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ICANON);
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::setsid();
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        terminal_init();
        terminal_set_exit_sequence("<cursor back>");
        terminal_set_window_exit_sequence("<main screen>");
        terminal_set_title_exit_sequence("<title back>");
        terminal_raw();
        run_out_of_memory();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    ::close(slave);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    // (Raw mode turned xterm's meta-sends-escape mode on: it is put back too.)
    const std::size_t restored = out.find("<main screen><cursor back>\x1b[?1036r<title back>");
    ASSERT_NE(restored, std::string::npos) << out;
    EXPECT_GT(out.find("bad_alloc"), restored) << out;
}

}  // namespace
