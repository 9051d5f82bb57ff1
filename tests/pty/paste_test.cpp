// Pastes and terminal replies in a real terminal: neither is ever taken for keys. A paste is
// text that waits for Enter; a reply the terminal sends is dropped whole, whenever it comes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr int kFirstRow = 1;  // the main loop writes a newline before the first prompt
constexpr const char kOn[] = "\x1b[?2004h";
constexpr const char kOff[] = "\x1b[?2004l";

std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

struct Fixture {
    harness::CommandRecorder rec;
    SessionOptions options() const {
        SessionOptions o;
        o.env["PROMPT"] = kPrompt;
        o.env["EMXSHELL"] = rec.program();
        return o;
    }
};

// Waits until `row` shows the prompt and `line`.
::testing::AssertionResult shows(PtySession& s, int row, const std::string& line) {
    if (s.wait_until([&] { return s.row(row) == kPrompt + line || (line.empty() && s.row(row) == ">"); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "want row " << row << " \"" << kPrompt << line << "\"\n"
                                         << s.dump();
}

}  // namespace

TEST(Paste, MarksAreOnOnlyWhileALineIsRead) {
    SessionOptions o;
    o.env["PROMPT"] = kPrompt;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for_output(kOn));
    s.send("printf 'MA''RK\\n'\r");
    ASSERT_TRUE(s.wait_for_output("MARK\r\n"));
    // Off before the program wrote anything, on again for the next line.
    const std::string& out = s.output();
    const std::size_t mark = out.find("MARK\r\n");
    ASSERT_NE(mark, std::string::npos);
    EXPECT_GT(out.rfind(kOff, mark), out.rfind(kOn, mark));
    EXPECT_TRUE(s.wait_until([&] { return s.output().rfind(kOn) > mark; }));
    // Every way out turns them off.
    s.signal(SIGTERM);
    s.wait_exit();
    EXPECT_GT(s.output().rfind(kOff), s.output().rfind(kOn));
    PtySession e(o);
    ASSERT_TRUE(e.wait_for_output(kOn));
    e.send("exit\r");
    EXPECT_EQ(e.wait_exit(), 0);
    EXPECT_GT(e.output().rfind(kOff), e.output().rfind(kOn));
}

TEST(Paste, OneLineIsTextInsertedAtTheCursor) {
    Fixture f;
    PtySession s(f.options());
    ASSERT_TRUE(shows(s, kFirstRow, ""));
    // Its control bytes are characters (shown as ^X), its line end does not run it.
    s.send(std::string("ab") + keys::Left + pasted("X\x03Y\tZ\x1b[A\r"));
    ASSERT_TRUE(harness::handled(s));  // the paste is in, and its line end has ran nothing
    EXPECT_TRUE(shows(s, kFirstRow, "aX^CY^IZ^[[Ab"));
    EXPECT_TRUE(f.rec.lines().empty());
    EXPECT_EQ(s.bells(), 0);
    s.send("!\r");
    EXPECT_TRUE(s.wait_until([&] { return !f.rec.lines().empty(); }));
    EXPECT_EQ(f.rec.lines(), std::vector<std::string>{"aX\x03Y\tZ\x1b[A!b"});
}

TEST(Paste, SeveralLinesRunOneForEachEnter) {
    Fixture f;
    PtySession s(f.options());
    ASSERT_TRUE(shows(s, kFirstRow, ""));
    // Each prompt comes after a blank row: the line feed after a line, the prompt's own.
    s.send("# " + pasted("echo 1\recho 2\r\necho 3\n"));
    ASSERT_TRUE(harness::handled(s));
    EXPECT_TRUE(shows(s, kFirstRow, "# echo 1"));
    EXPECT_TRUE(f.rec.lines().empty());
    s.send("\r");
    EXPECT_TRUE(shows(s, kFirstRow + 2, "echo 2")) << s.dump();
    s.send("\r");
    EXPECT_TRUE(shows(s, kFirstRow + 4, "echo 3")) << s.dump();
    s.send("\r");
    EXPECT_TRUE(shows(s, kFirstRow + 6, "")) << s.dump();
    EXPECT_EQ(f.rec.lines(), (std::vector<std::string>{"# echo 1", "echo 2", "echo 3"}));

    // Esc and Ctrl-C drop what is still queued.
    struct Drop {
        std::string key;
        int empty_row;  // where the empty line shows once the key has dropped the rest
    };
    for (const Drop& d : {Drop{keys::Esc, kFirstRow}, Drop{keys::ctrl('c'), kFirstRow + 1}}) {
        SCOPED_TRACE(testing::PrintToString(d.key));
        PtySession q(f.options());
        ASSERT_TRUE(shows(q, kFirstRow, ""));
        q.send(pasted("echo a\recho b\recho c"));
        ASSERT_TRUE(shows(q, kFirstRow, "echo a"));
        q.send(d.key);
        ASSERT_TRUE(shows(q, d.empty_row, ""));
        ASSERT_TRUE(harness::next_line(q, "\r"));
        ASSERT_TRUE(harness::handled(q));  // the next line is drawn, with nothing queued in it
        EXPECT_EQ(q.screen().find("echo b"), std::string::npos) << q.dump();
        EXPECT_EQ(q.cursor().col, 2) << q.dump();
    }
}

TEST(Paste, APasteThatDoesNotFitIsRefusedWithOneBell) {
    struct Case {
        const char* name;
        std::string typed, paste;
    };
    const std::vector<Case> cases = {
        {"one long line", "", std::string(1100, 'x')},
        {"a later line too long", "", "echo a\r" + std::string(1100, 'y') + "\recho c"},
        {"too long for what is typed", std::string(1000, 't'), std::string(30, 'p')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        SessionOptions o = f.options();
        o.cols = 200;
        PtySession s(o);
        ASSERT_TRUE(shows(s, kFirstRow, ""));
        s.send(c.typed);
        ASSERT_TRUE(
            s.wait_until([&] { return s.cursor().col == static_cast<int>(2 + c.typed.size()) % 200; }));
        s.send(pasted(c.paste));
        EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.bells();
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(s.bells(), 1);
        s.send(std::string(keys::Esc) + "\r");
        ASSERT_TRUE(harness::handled(s));
        EXPECT_TRUE(f.rec.lines().empty());
        EXPECT_EQ(s.screen().find("echo a"), std::string::npos) << s.dump();
    }
}

TEST(TerminalReplies, AreDroppedWholeWheneverTheyArrive) {
    Fixture f;
    PtySession s(f.options());
    ASSERT_TRUE(shows(s, kFirstRow, ""));
    s.send(
        "ec\x1b]lOld Title\x1b\\ho\x1b[12;40R\x1b[I\x1b[O\x1b[?62;22c\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\ "
        "\x1b[?2004;2$y");
    // Mouse reports in the legacy form, from a program that left mouse reporting on: a click at
    // the top left, and its release past column 95, where the bytes are not UTF-8.
    s.send("\x1b[M !!\x1b[M#\xff\xa0");
    // A reply split over two reads, the second one well after the first: the shell has read
    // the first part, and waited for the rest longer than it waits for an Esc's.
    s.send("o\x1b]11;rgb:00");
    ASSERT_TRUE(s.wait_until([&] { return s.unread_input() == 0; })) << s.unread_input();
    std::this_thread::sleep_for(std::chrono::milliseconds(kEscTimeoutMs * 5));
    s.send("00/0000/0000\x07k");
    EXPECT_TRUE(shows(s, kFirstRow, "echo ok")) << s.dump();
    s.send("\r");
    EXPECT_TRUE(s.wait_until([&] { return !f.rec.lines().empty(); }));
    EXPECT_EQ(f.rec.lines(), std::vector<std::string>{"echo ok"});
}

TEST(TerminalReplies, ALateTitleReplyIsNotTyped) {
    // Over a slow connection the answer to the title query comes after the shell stopped
    // waiting for it, while the first line is being read.
    Fixture f;
    PtySession s(f.options());
    ASSERT_TRUE(s.wait_for_output("\x1b[21t"));
    ASSERT_TRUE(shows(s, kFirstRow, ""));
    ASSERT_TRUE(harness::at_prompt(s));  // done with the query: reading the first line
    s.send("\x1b]lOldTitle\x1b\\");
    s.send("echo hi\r");
    EXPECT_TRUE(s.wait_until([&] { return !f.rec.lines().empty(); })) << s.dump();
    EXPECT_EQ(f.rec.lines(), std::vector<std::string>{"echo hi"});
}
