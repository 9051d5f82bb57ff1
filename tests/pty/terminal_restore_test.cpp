// However the shell ends, the terminal is left as it was found: its modes and the cursor shape.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

using harness::cursor_shape_reset;

struct Ending {
    const char* name;
    std::string keys;  // typed at the prompt (after "abc" with Insert pressed, so raw and block cursor)
    int signal;        // or sent
    int status;
};

TEST(TerminalRestore, EveryWayOut) {
    const std::vector<Ending> endings = {
        {"exit", keys::ctrl('a') + keys::ctrl('k') + "exit\r", 0, 0},
        {"Alt-X", keys::alt('x'), 0, 0},
        {"Ctrl-D", std::string(keys::Esc), 0, 0},  // Ctrl-D is sent after the line is empty
        {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
        {"SIGSEGV", "", SIGSEGV, 128 + SIGSEGV},
        {"SIGABRT", "", SIGABRT, 128 + SIGABRT},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        PtySession s;
        ASSERT_TRUE(s.wait_for("]"));
        s.send(std::string("abc") + keys::Insert);
        ASSERT_TRUE(s.wait_for_output("\x1b[2 q"));
        ASSERT_TRUE(harness::handled(s));
        ASSERT_NE(harness::mode_changes(s.initial_modes(), s.modes()), "");  // raw while reading
        if (!e.keys.empty()) s.send(e.keys);
        if (std::string(e.name) == "Ctrl-D") {
            ASSERT_TRUE(harness::handled(s));  // a lone Esc, the line emptied
            s.send(keys::ctrl('d'));
        }
        if (e.signal) s.signal(e.signal);
        const int status = s.wait_exit();
        if (e.signal == SIGSEGV || e.signal == SIGABRT)
            EXPECT_NE(status, 0);  // a sanitizer may report first
        else
            EXPECT_EQ(status, e.status);
        EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
        EXPECT_TRUE(cursor_shape_reset(s.output())) << testing::PrintToString(s.output());
    }
}

TEST(TerminalRestore, ProgramsRunInTheTerminalsOwnMode) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]"));
    // stty run by the shell sees the terminal as the shell found it: echo and icanon on.
    s.send("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' ' '; echo =done\r");
    EXPECT_TRUE(s.wait_for("icanon echo =done")) << s.dump();
    // and the cursor shape was the default while it ran.
    const std::string& out = s.output();
    const std::size_t ran = out.find("icanon echo");
    ASSERT_NE(ran, std::string::npos);
    EXPECT_TRUE(cursor_shape_reset(out.substr(0, ran))) << testing::PrintToString(out.substr(0, ran));
    // xterm's meta-sends-escape mode was on for the line (its own setting saved first) and was
    // put back before the program ran.
    const std::string before = out.substr(0, ran);
    const std::size_t on = before.rfind("\x1b[?1036s\x1b[?1036h");
    ASSERT_NE(on, std::string::npos) << testing::PrintToString(before);
    EXPECT_NE(before.find("\x1b[?1036r", on), std::string::npos) << testing::PrintToString(before);
    // and is on again for the next line.
    EXPECT_TRUE(s.wait_until([&] {
        return s.output().find("\x1b[?1036s\x1b[?1036h", ran) != std::string::npos;
    })) << testing::PrintToString(s.output());
}

TEST(TerminalRestore, HangUpEndsTheShell) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]"));
    s.send("abc");
    ASSERT_TRUE(harness::handled(s));
    s.close_master();
    EXPECT_NE(s.wait_exit(3000), -1);  // ends, never spins
}

TEST(TerminalRestore, EndOfPipedInputRunsTheLastLineAndEnds) {
    const auto r = harness::run_shell("echo first\necho last");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("first"), std::string::npos);
    EXPECT_NE(r.out.find("last\n"), std::string::npos) << r.out;
    // CR LF line ends are one Enter each, not an extra empty line.
    const auto crlf = harness::run_shell("echo one\r\necho two\r\n");
    EXPECT_NE(crlf.out.find("two"), std::string::npos) << crlf.out;
    EXPECT_EQ(crlf.status, 0);
}

}  // namespace

TEST(TerminalRestore, ASignalWithAPopupOpenLeavesTheAlternateScreen) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]"));
    s.send("echo one\r");
    ASSERT_TRUE(s.wait_for("one\n"));
    s.send("echo two\r");
    ASSERT_TRUE(s.wait_until([&] { return s.screen().find("two\n\n[") != std::string::npos; }));
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    s.signal(SIGTERM);
    EXPECT_EQ(s.wait_exit(), 128 + SIGTERM);
    EXPECT_FALSE(s.alt_screen());
    EXPECT_NE(s.screen().find("two"), std::string::npos) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

TEST(TerminalRestore, KeysTypedWhileAProgramRunsMakeTheNextLine) {
    PtySession s;
    ASSERT_TRUE(s.wait_for("]"));
    // Typed in the terminal's own mode, Enter arrives as a line feed; it must still end the line.
    s.send("sleep 0.5\r");
    ASSERT_TRUE(s.wait_for("sleep 0.5"));
    s.send("echo typed-ahead\r");
    EXPECT_TRUE(s.wait_until([&] { return s.screen().find("\ntyped-ahead") != std::string::npos; }))
        << s.dump();
}

TEST(TerminalRestore, EachPromptShowsTheCursorOnTheMainScreen) {
    // What a full-screen program killed in the middle of its work left behind does not stay
    // for the prompts after it.
    struct Left {
        const char* name;
        const char* line;
    };
    const std::vector<Left> programs = {
        {"killed on the alternate screen with the cursor hidden",
         "printf '\\033[?1049h\\033[?25lfull screen'; kill -KILL $$"},
        {"killed with the cursor hidden", "printf '\\033[?25l'; kill -KILL $$"},
        {"ended with the cursor hidden", "printf '\\033[?25l'"},
    };
    for (const Left& p : programs) {
        SCOPED_TRACE(p.name);
        harness::SessionOptions o;
        o.env["PROMPT"] = "$g";
        PtySession s(o);
        ASSERT_TRUE(s.wait_for(">")) << s.dump();
        s.send("echo before\r");
        ASSERT_TRUE(s.wait_for("before\n\n>")) << s.dump();
        s.send(std::string(p.line) + "\r");
        // The next prompt, on the main screen.
        ASSERT_TRUE(s.wait_for(std::string(p.line) + "\n\n>")) << s.dump();
        EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen() && s.cursor().visible; })) << s.dump();
        s.send("echo after\r");
        EXPECT_TRUE(s.wait_for("\nafter\n")) << s.dump();
        EXPECT_FALSE(s.alt_screen());
        EXPECT_NE(s.screen().find("before"), std::string::npos) << s.dump();
    }
}
