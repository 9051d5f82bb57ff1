// Every way the shell ends gives the terminal back whole: its modes, a visible cursor of the
// default shape, the main screen, bracketed paste off, and the title the terminal had before.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char* kOwnTitle = "Before the shell";

using harness::cursor_shape_reset;
using harness::turned_off;

// A terminal that answers the shell's question for its title, as one that allows it does.
SessionOptions answering() {
    SessionOptions o;
    o.title_report = kOwnTitle;
    return o;
}

// Waits until the shell has started in such a terminal.
void start(PtySession& s) {
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
}

void expect_restored(PtySession& s) {
    const std::string& out = s.output();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
    EXPECT_FALSE(s.alt_screen()) << "left on the alternate screen";
    EXPECT_TRUE(s.cursor().visible) << "cursor left hidden";
    EXPECT_TRUE(cursor_shape_reset(out)) << testing::PrintToString(out);
    EXPECT_TRUE(turned_off(out, "\x1b[?2004h", "\x1b[?2004l")) << "bracketed paste left on";
    EXPECT_TRUE(turned_off(out, "\x1b[?1036h", "\x1b[?1036r")) << "meta-sends-escape not put back";
    EXPECT_EQ(s.title(), kOwnTitle);
    EXPECT_EQ(s.icon_name(), kOwnTitle);
    // Popped once, after the last title the shell set.
    const std::size_t pop = out.find("\x1b[23;0t");
    ASSERT_NE(pop, std::string::npos) << "title stack not popped";
    EXPECT_EQ(out.find("\x1b[23;0t", pop + 1), std::string::npos) << "popped twice";
    EXPECT_GT(pop, out.rfind("\x1b]2;"));
}

// Where the shell is when it is made to end.
struct Place {
    const char* name;
    std::function<bool(PtySession&)> enter;
};

const std::vector<Place>& places() {
    static const std::vector<Place> all = {
        {"editing a line in the block cursor",
         [](PtySession& s) {
             s.send(std::string("abc") + keys::Insert);
             return s.wait_for_output("\x1b[2 q") && s.wait_idle();
         }},
        {"history popup",
         [](PtySession& s) {
             if (!harness::next_line(s, ": one\r") || !harness::next_line(s, ": two\r")) return false;
             s.send(keys::alt('h'));
             return s.wait_until([&] {
                 return s.alt_screen() && s.screen().find(": two") != std::string::npos;
             }) && s.wait_idle();
         }},
        {"running a program",
         [](PtySession& s) {
             s.send("sleep 2\r");
             return s.wait_until([&] { return s.title() == "sleep"; }) && harness::program_at_rest(s);
         }},
    };
    return all;
}

TEST(RestoreEveryWayOut, KeysThatEndTheShell) {
    struct Way {
        const char* name;
        std::string keys;
    };
    const std::vector<Way> ways = {
        {"exit", "exit\r"},
        {"exit with blanks after it", "exit  \r"},
        {"Ctrl-D on an empty line", keys::ctrl('d')},
        {"Alt-X", keys::alt('x')},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        PtySession s(answering());
        start(s);
        ASSERT_TRUE(places()[0].enter(s)) << s.dump();
        s.send(std::string(keys::Esc));    // the line emptied, the block cursor kept
        ASSERT_TRUE(harness::handled(s));  // a lone Esc, not Alt with the next key
        s.send(w.keys);
        EXPECT_EQ(s.wait_exit(), 0);
        expect_restored(s);
    }
}

TEST(RestoreEveryWayOut, SignalsThatEndTheShell) {
    for (const int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        for (const Place& p : places()) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", " + p.name);
            PtySession s(answering());
            start(s);
            ASSERT_TRUE(p.enter(s)) << s.dump();
            s.signal(sig);
            const int status = s.wait_exit(10000);
            ASSERT_NE(status, -1) << "still running";
            // A sanitizer may report a fatal signal first and end with a status of its own.
            if (sig == SIGTERM || sig == SIGHUP)
                EXPECT_EQ(status, 128 + sig);
            else
                EXPECT_NE(status, 0);
            expect_restored(s);
        }
    }
}

// Every signal whose default action ends a process, as the kernel says by ending a child with
// each; without SIGKILL and SIGSTOP (no one can catch them), SIGINT and SIGQUIT (the shell's own
// keys) and the two below SIGRTMIN that the C library keeps for itself.
std::vector<int> signals_that_end_a_process() {
    std::vector<int> out;
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP || sig == SIGINT || sig == SIGQUIT) continue;
        if (sig > SIGSYS && sig < SIGRTMIN) continue;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(sig, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::raise(sig);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            continue;
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == sig) out.push_back(sig);
    }
    return out;
}

// Places the shell may be in when a signal comes, and what the main screen shows there.
struct SignalPlace {
    const char* name;
    std::function<bool(PtySession&)> enter;
    const char* shown;  // on the main screen, before and after
};

bool run_line(PtySession& s, const std::string& line, const std::string& output) {
    s.send(line + "\r");
    return s.wait_for(output + "\n\n[");
}

const std::vector<SignalPlace>& signal_places() {
    static const std::vector<SignalPlace> all = {
        {"at the prompt, in the block cursor",
         [](PtySession& s) {
             s.send(std::string("typed") + keys::Insert);
             return s.wait_for_output("\x1b[2 q") && s.wait_for("typed");
         },
         "typed"},
        {"in the history popup",
         [](PtySession& s) {
             if (!run_line(s, "echo one", "one") || !run_line(s, "echo two", "two")) return false;
             s.send(keys::alt('h'));
             return s.wait_until([&] { return s.alt_screen() && !s.cursor().visible; });
         },
         "two"},
        {"in the Ctrl-R search",
         [](PtySession& s) {
             if (!run_line(s, "echo one", "one")) return false;
             s.send(keys::ctrl('r'));
             return s.wait_until([&] { return s.alt_screen(); });
         },
         "one"},
        {"with a stopped job",
         [](PtySession& s) {
             // The command processor becomes the program itself: a Ctrl-Z that came while it
             // started a child of its own could stop that child before its exec.
             s.send("exec sleep 100\r");
             // Ctrl-Z stops the program once the terminal is its and it runs.
             if (!s.wait_until([&] {
                     const pid_t group = ::tcgetpgrp(s.master_fd());
                     return group > 0 && group != s.pid() &&
                            harness::read_file("/proc/" + std::to_string(group) + "/comm") == "sleep\n";
                 }))
                 return false;
             s.send(keys::ctrl('z'));
             return s.wait_for("Stopped") && s.wait_until([&] { return (s.modes().c_lflag & ICANON) == 0; });
         },
         "Stopped"},
    };
    return all;
}

class EverySignal : public testing::TestWithParam<std::size_t> {};

TEST_P(EverySignal, RestoresTheTerminalAndEndsTheShellByIt) {
    const SignalPlace& place = signal_places()[GetParam()];
    // No core files: a dozen of these signals would write one each.
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const std::vector<int> sigs = signals_that_end_a_process();
    ASSERT_GT(sigs.size(), 40u) << "the real-time signals are missing";
    std::atomic<std::size_t> next{0};
    std::mutex starting;  // one fork at a time, so no session's terminal leaks into another
    auto worker = [&] {
        for (std::size_t i = next++; i < sigs.size(); i = next++) {
            const int sig = sigs[i];
            SCOPED_TRACE(std::string(strsignal(sig)) + " (" + std::to_string(sig) + "), " + place.name);
            std::unique_lock<std::mutex> lock(starting);
            PtySession s(answering());
            lock.unlock();
            start(s);
            if (!place.enter(s)) {
                ADD_FAILURE() << "could not get there\n" << s.dump();
                continue;
            }
            s.signal(sig);
            const int status = s.wait_exit(10000);
            if (status == -1) {
                ADD_FAILURE() << "still running\n" << s.dump();
                continue;
            }
            // A sanitizer may report a fault first and end with a status of its own.
            const bool fault =
                sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
            if (fault)
                EXPECT_NE(status, 0);
            else
                EXPECT_EQ(status, 128 + sig);
            expect_restored(s);
            // (A sanitizer's report covers the screen.)
            if (status == 128 + sig) {
                EXPECT_NE(s.screen().find(place.shown), std::string::npos) << s.dump();
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned t = 0; t < n; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
}

std::string place_name(const testing::TestParamInfo<std::size_t>& info) {
    static const char* const kNames[] = {"AtThePrompt", "InTheHistoryPopup", "InTheCtrlRSearch",
                                         "WithAStoppedJob"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Places, EverySignal, testing::Range<std::size_t>(0, 4), place_name);

TEST(RestoreEveryWayOut, TheEndOfDashC) {
    // The program's run sets the title; the end of -c gives the terminal's own back.
    SessionOptions o = answering();
    o.args = {"-q", "-c", "sleep 0.2"};
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(), 0);  // the status of sleep
    expect_restored(s);
}

}  // namespace
