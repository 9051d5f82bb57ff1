// The window title and icon name in a real terminal: the shell's own, a running program's,
// the "title" text, and the terminal's earlier title given back at the end.
#include <gtest/gtest.h>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;

namespace {

SessionOptions options(std::vector<std::string> args = {"-q"}) {
    SessionOptions o;
    o.args = std::move(args);
    return o;
}

int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

TEST(Title, ShellProgramAndUserTitles) {
    PtySession s(options());
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
    EXPECT_EQ(s.icon_name(), "Kestrune 1.9.1");

    s.send("sleep 1\r");
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "sleep"; })) << s.title();
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; }, 4000)) << s.title();
    ASSERT_TRUE(harness::at_prompt(s));  // the prompt is back before the next line is typed

    s.send("title \"My work\"\r");
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "My work"; })) << s.title();
    ASSERT_TRUE(harness::next_line(s, "true\r"));
    EXPECT_EQ(s.title(), "My work");  // a program run gives back the user's title

    s.send("title " + std::string(80, 'x') + "\r");
    EXPECT_TRUE(s.wait_until([&] { return s.title() == std::string(60, 'x'); })) << s.title();

    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    // The terminal's own title was pushed once at the start and is popped at the end.
    EXPECT_EQ(count(s.output(), "\x1b[22;0t"), 1);
    EXPECT_EQ(count(s.output(), "\x1b[23;0t"), 1);
    EXPECT_GT(s.output().rfind("\x1b[23;0t"), s.output().rfind("\x1b]2;"));
}

TEST(Title, ControlCharactersNeverReachTheTerminal) {
    // An escape inside the text would end the title sequence and start one of its own.
    // Quoted: a ";" outside quotes would end the title's command.
    PtySession s(options({"-q", "-x", "title 'a\x1b]2;evil\x07z'"}));
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "a]2;evilz"; })) << s.title();
}

TEST(Title, ATitleGivenAtStartUpIsKept) {
    PtySession s(options({"-q", "-x", "title Mine"}));
    ASSERT_TRUE(s.wait_until([&] { return s.title() == "Mine"; })) << s.title();
    ASSERT_TRUE(harness::at_prompt(s));  // done starting: the shell's own title would be set by now
    EXPECT_EQ(s.title(), "Mine");
    EXPECT_EQ(s.output().find("Kestrune 1.9.1"), std::string::npos);
}

TEST(Title, NothingIsSentToADumbTerminal) {
    SessionOptions o = options();
    o.env["TERM"] = "dumb";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    ASSERT_TRUE(harness::handled(s));
    s.send("sleep 0\r");
    ASSERT_TRUE(harness::handled(s));  // the program has run and the next line is read
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.output().find("\x1b]"), std::string::npos);
    EXPECT_EQ(s.output().find("\x1b[2"), std::string::npos);
}

TEST(Title, BracketedPartFromTheTitleTheTerminalReports) {
    // The shell's question answered as an xterm that allows it would.
    SessionOptions o = options({"-q", "-b"});
    o.title_report = "Kestrune 1.9.1 [My Window]";
    PtySession s(o);
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1 [My Window]"; })) << s.title();
    s.send("sleep 1\r");
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "sleep [My Window]"; })) << s.title();
}

TEST(Title, BracketedWithoutAnAnswerAppendsNothing) {
    PtySession s(options({"-q", "-b"}));
    EXPECT_TRUE(s.wait_until([&] { return s.title() == "Kestrune 1.9.1"; })) << s.title();
}

}  // namespace
