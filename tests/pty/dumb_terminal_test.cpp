// TERM=dumb: a terminal without cursor addressing gets no byte of an escape sequence, whatever
// is done at the prompt. The line is drawn again with carriage returns and blanks, kept to the
// prompt's row (the part around the cursor), and the lists are numbered lists read as a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

SessionOptions dumb(std::vector<std::string> args = {"-q"}) {
    SessionOptions o;
    o.env["TERM"] = "dumb";
    o.env["PROMPT"] = "$i$g";  // with the help line, which needs a row of its own
    o.cols = 40;
    o.args = std::move(args);
    return o;
}

// The row the cursor is on.
std::string cursor_row(const PtySession& s) { return s.row(s.cursor().row); }

void expect_no_escape(const PtySession& s) {
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << testing::PrintToString(s.output());
}

TEST(DumbTerminal, EditingAWideLineKeepsToItsRow) {
    PtySession s(dumb());
    ASSERT_TRUE(s.wait_for(">")) << s.dump();
    std::string line;
    for (int i = 0; i < 60; ++i) line += static_cast<char>('a' + i % 26);
    s.send("echo " + line);
    // 65 characters on a row of 40: the part around the cursor, on the prompt's row.
    ASSERT_TRUE(s.wait_until([&] {
        return cursor_row(s).size() < 40 && cursor_row(s).find("hijkl") != std::string::npos;
    })) << s.dump();
    const int row = s.cursor().row;
    s.send(keys::Home);
    EXPECT_TRUE(s.wait_until([&] { return s.row(row).rfind(">echo abc", 0) == 0 && s.cursor().col == 1; }))
        << s.dump();
    s.send("X");
    EXPECT_TRUE(s.wait_until([&] { return s.row(row).rfind(">Xecho abc", 0) == 0 && s.cursor().col == 2; }))
        << s.dump();
    s.send(std::string(keys::Backspace) + keys::End + keys::Backspace + keys::Left);
    EXPECT_TRUE(s.wait_until([&] { return s.cursor().row == row && s.row(row).size() < 40; })) << s.dump();
    s.send("\r");
    EXPECT_TRUE(s.wait_for("\n" + line.substr(0, 40))) << s.dump();  // the line ran as it was kept
    s.send(keys::ctrl('l'));
    s.send("echo done\r");
    EXPECT_TRUE(s.wait_for("\ndone")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_no_escape(s);
}

TEST(DumbTerminal, ListsAreNumberedAndReadAsALine) {
    harness::TempDir d;
    d.file("alpha.txt");
    d.file("alps.txt");
    SessionOptions o = dumb({"-q", "-w"});  // completion in a popup
    o.cwd = d.path();
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">")) << s.dump();
    for (const char* l : {"echo one", "echo two", "echo three"}) {
        s.send(std::string(l) + "\r");
        ASSERT_TRUE(s.wait_for(std::string("\n") + (l + 5) + "\n")) << s.dump();
    }
    // The history popup.
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_for("3  echo three")) << s.dump();
    EXPECT_TRUE(s.wait_for("1  echo one")) << s.dump();
    s.send("2\r");
    EXPECT_TRUE(s.wait_until([&] { return cursor_row(s) == ">echo two"; })) << s.dump();
    s.send(keys::Esc);
    ASSERT_TRUE(s.wait_until([&] { return cursor_row(s) == ">"; })) << s.dump();
    // Ctrl-R over what holds the text before the cursor.
    s.send(std::string("t") + keys::ctrl('r'));
    ASSERT_TRUE(s.wait_for("1  echo two\n2  echo three")) << s.dump();
    s.send("2\r");
    EXPECT_TRUE(s.wait_until([&] { return cursor_row(s) == ">echo three"; })) << s.dump();
    s.send(keys::Esc);
    ASSERT_TRUE(s.wait_until([&] { return cursor_row(s) == ">"; })) << s.dump();
    // The completion popup; a number not listed chooses nothing.
    s.send("cat al\t");
    ASSERT_TRUE(s.wait_for("2  alps.txt")) << s.dump();
    s.send("7\r");
    EXPECT_TRUE(s.wait_until([&] { return cursor_row(s).rfind(">cat al", 0) == 0; })) << s.dump();
    s.send("\t");
    ASSERT_TRUE(s.wait_for("Number")) << s.dump();
    s.send("1\r");
    EXPECT_TRUE(s.wait_until([&] { return cursor_row(s) == ">cat alpha.txt"; })) << s.dump();
    s.send(keys::Esc);
    ASSERT_TRUE(s.wait_until([&] { return cursor_row(s) == ">"; })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_no_escape(s);
}

}  // namespace
