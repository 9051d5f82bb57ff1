// Text that others chose, shown by the shell on a real terminal: an inherited environment
// value, an alias or association read from a file, a completed file name kept in the history,
// a program's file name in the window title. None of it may reach the terminal as a control.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;

namespace {

// Sets the window title, then switches to the alternate screen.
const std::string kSeq = "\x1b]0;owned\x07\x1b[?1049h";
const std::string kShown = "^[]0;owned^G^[[?1049h";

constexpr int kRows = 60;

// Whether a row that `line` wrote, after the row it was typed on, reads `shown`.
bool answered(const PtySession& s, const std::string& line, const std::string& shown) {
    int r = 0;
    while (r < kRows && s.row(r) != ">" + line) ++r;
    for (++r; r < kRows && s.row(r).rfind('>', 0) != 0; ++r)
        if (s.row(r) == shown) return true;
    return false;
}

TEST(HostileText, ListingsAndEchoesShowControlBytesVisibly) {
    harness::TempDir d;
    const std::string here = harness::real_path(d.path());
    d.file("f" + kSeq);
    // Quoted, since the sequence holds a ";"; one quoted text is stored without its quotes.
    const std::string rc = d.file("rc", "alias z = 'true " + kSeq + "'\next txt = 'true " + kSeq + "'\n");
    SessionOptions o;
    o.args = {"-q", "-s", rc};
    o.cwd = here;
    o.env["EVIL"] = kSeq;
    o.env["PROMPT"] = "$g";
    o.rows = kRows;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">")) << s.dump();
    // The completed name goes into the history with its control bytes.
    ASSERT_TRUE(harness::next_line(s, "true f\t\r"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"set", "EVIL=" + kShown},
        {"set evil", "EVIL = " + kShown},
        {"alias", "z = true " + kShown},
        {"alias z", "z = true " + kShown},
        {"ext", "txt = true " + kShown},
        {"ext txt", "txt = true " + kShown},
        {"h", "\t[1]:\ttrue 'f" + kShown + "'"},
        {"!tr", "true 'f" + kShown + "'"},  // the recalled line, echoed before it runs
    };
    for (const auto& [line, row] : cases) {
        s.send(line + "\r");
        // A tab takes the terminal to the next stop: the row holds blanks there.
        std::string expanded;
        for (const char c : row) {
            if (c == '\t')
                expanded.append(8 - expanded.size() % 8, ' ');
            else
                expanded += c;
        }
        EXPECT_TRUE(s.wait_until([&] { return answered(s, line, expanded); }, 2000)) << line << "\n"
                                                                                     << s.dump();
    }
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.title().find("owned"), std::string::npos) << s.title();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.output().find(kSeq), std::string::npos);
}

TEST(HostileText, AProgramNameInTheTitleIsUtf8Only) {
    // 0x9C ends a terminal string and 0x9B starts a control sequence where 8-bit controls are
    // read: bytes that are not UTF-8 go as U+FFFD, real UTF-8 stays.
    harness::TempDir d;
    const std::string here = harness::real_path(d.path());
    const std::string name =
        "run\x9c\x9b"
        "2J\xc3\xa9";
    ASSERT_EQ(::chmod(d.file(name, "#!/bin/sh\nsleep 0.3\n").c_str(), 0755), 0);
    SessionOptions o;
    o.args = {"-q", "-x", "./" + name};
    o.cwd = here;
    PtySession s(o);
    EXPECT_TRUE(
        s.wait_for_output("\x1b]2;run\xef\xbf\xbd\xef\xbf\xbd"
                          "2J\xc3\xa9\a"))
        << s.output();
    EXPECT_EQ(s.output().find("\x9c\x9b"), std::string::npos);
}

TEST(HostileText, EightBitRepliesAreNeverTyped) {
    // Replies in 8-bit form, as one byte or in UTF-8, arriving while a line is typed: each is
    // dropped whole, carriage returns inside and all. Nothing of them reaches the line, and
    // only the user's Enter runs it.
    harness::TempDir d;
    const std::string here = harness::real_path(d.path());
    SessionOptions o;
    o.cwd = here;
    o.env["PROMPT"] = "$g";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">")) << s.dump();
    const std::string hostile = "; touch PWNED\r; touch PWNED\r";
    const std::vector<std::pair<const char*, std::string>> replies = {
        {"cursor report, CSI as one byte",
         "\x9b"
         "12;40R"},
        {"cursor report, CSI in UTF-8",
         "\xc2\x9b"
         "12;40R"},
        {"control sequence with a carriage return inside",
         "\x9b"
         "1\r;4\r0R"},
        {"OSC as one byte", "\x9dl" + hostile + "\x9c"},
        {"OSC in UTF-8", "\xc2\x9dl" + hostile + "\xc2\x9c"},
        {"OSC to BEL",
         "\x9d"
         "l" +
             hostile + "\a"},
        {"DCS as one byte",
         "\x90"
         "1$r" +
             hostile + "\x9c"},
        {"DCS in UTF-8",
         "\xc2\x90"
         "1$r" +
             hostile + "\xc2\x9c"},
        {"APC",
         "\x9f"
         "G" +
             hostile + "\x9c"},
        {"a lone C1 control", "\x85\xc2\x85"},
    };
    s.send("echo kept");
    std::string line = ">echo kept";
    for (const auto& [name, reply] : replies) {
        s.send(reply + "x");
        line += "x";
        EXPECT_TRUE(s.wait_until([&] { return s.row(1) == line; }, 2000)) << name << "\n" << s.dump();
    }
    s.send("\r");
    EXPECT_TRUE(s.wait_until([&] { return s.row(2) == "keptxxxxxxxxxx"; })) << s.dump();
    s.send("echo done\r");
    EXPECT_TRUE(s.wait_for("\ndone")) << s.dump();
    struct stat st {};
    EXPECT_NE(::stat((here + "/PWNED").c_str(), &st), 0) << "a reply ran a command";
}

}  // namespace
