// Every way the shell ends gives the terminal back whole: its modes, a visible cursor of the
// default shape, the main screen, bracketed paste off, and the title the terminal had before.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char* kOwnTitle = "Before the shell";

// The last `on` is followed by an `off` (or there was no `on` at all).
bool turned_off(const std::string& out, const std::string& on, const std::string& off) {
    const std::size_t set = out.rfind(on);
    const std::size_t reset = out.rfind(off);
    return set == std::string::npos || (reset != std::string::npos && reset > set);
}

bool cursor_shape_reset(const std::string& out) {
    return turned_off(out, "\x1b[4 q", "\x1b[0 q") && turned_off(out, "\x1b[2 q", "\x1b[0 q");
}

// Starts the shell and answers its question for the title, as a terminal that allows it does.
void start(PtySession& s) {
    ASSERT_TRUE(s.wait_for_output("\x1b[21t")) << s.dump();
    s.send(std::string("\x1b]l") + kOwnTitle + "\x1b\\");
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
             return s.wait_for_output("\x1b[2 q");
         }},
        {"history popup",
         [](PtySession& s) {
             s.send(": one\r");
             s.settle(80);
             s.send(": two\r");
             s.settle(80);
             s.send(keys::alt('h'));
             return s.wait_until(
                 [&] { return s.alt_screen() && s.screen().find(": two") != std::string::npos; });
         }},
        {"running a program",
         [](PtySession& s) {
             s.send("sleep 2\r");
             return s.wait_until([&] { return s.title() == "sleep"; });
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
        PtySession s;
        start(s);
        ASSERT_TRUE(places()[0].enter(s)) << s.dump();
        s.send(std::string(keys::Esc));  // the line emptied, the block cursor kept
        s.settle(100);
        s.send(w.keys);
        EXPECT_EQ(s.wait_exit(), 0);
        expect_restored(s);
    }
}

TEST(RestoreEveryWayOut, SignalsThatEndTheShell) {
    for (const int sig : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        for (const Place& p : places()) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", " + p.name);
            PtySession s;
            start(s);
            ASSERT_TRUE(p.enter(s)) << s.dump();
            s.settle(80);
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

TEST(RestoreEveryWayOut, TheEndOfDashC) {
    // The program's run sets the title; the end of -c gives the terminal's own back.
    SessionOptions o;
    o.args = {"-q", "-c", "sleep 0.2"};
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_output("\x1b[21t")) << s.dump();
    s.send(std::string("\x1b]l") + kOwnTitle + "\x1b\\");
    EXPECT_EQ(s.wait_exit(), 0);  // the status of sleep
    expect_restored(s);
}

}  // namespace
