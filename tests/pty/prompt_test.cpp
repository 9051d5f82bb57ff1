// The prompt's $-codes as the terminal shows them, and the help line of $i.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;

namespace {

SessionOptions with_prompt(const std::string& prompt, int cols = 80) {
    return harness::with_prompt(prompt, 25, cols);
}

std::string linux_version() {
    utsname u{};
    uname(&u);
    int major = 0, minor = 0;
    std::sscanf(u.release, "%d.%d", &major, &minor);
    return "The Linux Version is " + std::to_string(major) + "." + std::to_string(minor);
}

TEST(Prompt, Codes) {
    struct Row {
        std::string prompt, want;
        int col;
    };
    const std::vector<Row> rows = {
        {"$$", "$", 1},
        {"a$xb", "ab", 2},  // not a code: dropped with its $
        {"ab$", "ab", 2},   // a $ at the end is dropped
        {"$a$b$c$f$g$l$q$s|", "&|()><= |", 9},
        {"$A$B$C", "&|(", 3},  // codes ignore case
        {"$n$q", "C=", 2},     // the default drive map: c is /
        {"$v", linux_version(), static_cast<int>(linux_version().size())},
        {"$r", "0", 1},
        {"$e[1mB$e[0m>", "B>", 2},  // escape sequences take no columns
        {"ab$hc", "ac", 2},         // a backspace: c lands where b was
        {"", "[", -1},              // empty: the default, [$p]
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.prompt);
        PtySession s(with_prompt(r.prompt));
        ASSERT_TRUE(s.wait_until([&] { return !s.row(1).empty(); })) << s.dump();
        ASSERT_TRUE(harness::at_prompt(s));  // the prompt is written whole
        if (r.col < 0) {
            EXPECT_EQ(s.row(1), "[" + s.dir() + "]");
            continue;
        }
        EXPECT_EQ(s.row(1), r.want);
        EXPECT_EQ(s.cursor().col, r.col);
        s.send("x");  // the editor starts right behind the prompt
        EXPECT_TRUE(s.wait_until([&] { return s.cell(1, r.col).text == "x"; })) << s.dump();
    }
}

TEST(Prompt, OnAPipeAndPastTheLineLimit) {
    // Output that is not a terminal gets no help line, so a transcript holds no control bytes.
    harness::RunOptions o;
    o.env["PROMPT"] = "$i<$r>";
    harness::RunResult r = harness::run_shell("exit\n", o);
    EXPECT_EQ(r.out, "\n<0>exit\n") << r.out;  // the piped line is echoed after it
    // A template past a line's length is cut to it before it is expanded (1024 characters are
    // 512 "$$" codes), and so is an expansion that grows past it.
    std::string dollars, versions, expanded;
    for (int i = 0; i < 1100; ++i) dollars += "$$";
    for (int i = 0; i < 100; ++i) versions += "$v", expanded += linux_version();
    o.env["PROMPT"] = dollars;
    r = harness::run_shell("exit\n", o);
    EXPECT_EQ(r.out, "\n" + std::string(512, '$') + "exit\n");
    o.env["PROMPT"] = versions;
    r = harness::run_shell("exit\n", o);
    EXPECT_EQ(r.out, "\n" + expanded.substr(0, 1024) + "exit\n");
}

TEST(Prompt, PathAndGreaterThanInBothCases) {
    for (const char* p : {"$P$G", "$p$g"}) {
        PtySession s(with_prompt(p));
        EXPECT_TRUE(s.wait_until([&] { return s.row(1) == s.dir() + ">"; })) << s.dump();
    }
}

TEST(Prompt, DateAndTime) {
    PtySession s(with_prompt("$d|$t"));
    ASSERT_TRUE(s.wait_until([&] { return !s.row(1).empty(); }));
    ASSERT_TRUE(harness::at_prompt(s));  // the prompt is written whole
    // "Www Mmm dd yyyy|hh:mm:ss": names, a blank-padded day, a 4-digit year, a 24-hour time.
    const std::string t = s.row(1);
    ASSERT_EQ(t.size(), 24u) << t;
    const std::string days = "SunMonTueWedThuFriSat", months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::string day = t.substr(0, 3), month = t.substr(4, 3);
    EXPECT_TRUE(days.find(day) != std::string::npos && days.find(day) % 3 == 0) << t;
    EXPECT_TRUE(months.find(month) != std::string::npos && months.find(month) % 3 == 0) << t;
    const std::string shape = "xxx xxx Dd dddd|dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = t[i];
        bool ok = true;
        if (shape[i] == 'd')
            ok = c >= '0' && c <= '9';
        else if (shape[i] == 'D')
            ok = c == ' ' || (c >= '1' && c <= '3');
        else if (shape[i] != 'x')
            ok = c == shape[i];
        EXPECT_TRUE(ok) << t << " at " << i;
    }
}

TEST(Prompt, ReturnCodeOfTheLastProgram) {
    PtySession s(with_prompt("$r>"));
    ASSERT_TRUE(s.wait_until([&] { return s.row(1) == "0>"; })) << s.dump();
    s.send("sh -c 'exit 3'\r");
    EXPECT_TRUE(s.wait_for("3>")) << s.dump();
}

TEST(Prompt, NewlineSplitsThePrompt) {
    PtySession s(with_prompt("top$_bot>"));
    EXPECT_TRUE(s.wait_until([&] { return s.row(1) == "top" && s.row(2) == "bot>" && s.cursor().col == 4; }))
        << s.dump();
}

TEST(Prompt, HelpLine) {
    struct Row {
        int cols;
        std::string text;
    };
    const std::vector<Row> rows = {
        {80, "  Command Prompt " + std::string(10, ' ') + "Ctrl+Esc = Window List " + std::string(10, ' ') +
                 "Type HELP = help/? "},
        {40, "Help = ? KESTRUNE"},
        {17, ""},  // too narrow even for the short text: blanks only
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cols);
        PtySession s(with_prompt("$i$p>", r.cols));
        ASSERT_TRUE(s.wait_until([&] {
            return s.row(0) == r.text.substr(0, r.text.find_last_not_of(' ') + 1) && !s.row(1).empty();
        })) << s.dump();
        ASSERT_TRUE(harness::at_prompt(s));  // the prompt is written whole
        // White on blue across the whole row; the prompt's text is not coloured.
        for (int c = 0; c < r.cols; ++c) {
            const harness::Cell cell = s.cell(0, c);
            ASSERT_EQ(cell.bg, 4) << "column " << c;
            ASSERT_EQ(cell.fg, 15) << "column " << c;
        }
        EXPECT_EQ(s.cell(1, 0).bg, -1);
        // The cursor came back to where the prompt was being written.
        const std::string first = (s.dir() + ">").substr(0, static_cast<std::size_t>(r.cols));
        EXPECT_EQ(s.row(1), first);
        EXPECT_EQ(s.cursor().row, 1 + static_cast<int>((s.dir().size() + 1) / r.cols));
    }
}

TEST(Prompt, HelpLineWithoutColour) {
    SessionOptions o = with_prompt("$i>");
    o.env["NO_COLOR"] = "1";
    PtySession s(o);
    ASSERT_TRUE(s.wait_for("Command Prompt")) << s.dump();
    ASSERT_TRUE(harness::at_prompt(s));  // the prompt is written whole
    EXPECT_EQ(s.cell(0, 2).bg, -1);
    EXPECT_FALSE(s.cell(0, 2).reverse);
}

}  // namespace
