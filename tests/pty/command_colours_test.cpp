// The colours of the line in a real terminal: a command word that names something in one
// colour and one that names nothing in red, after every operator that starts a command;
// quoted strings and operators in their own; nothing coloured without colours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr int kGreen = 2, kRed = 1, kYellow = 3, kCyan = 6;

// The foreground of each cell of the line on row `row`, as letters: g green, r red, y yellow,
// c cyan, . the default colour, ? any other.
std::string colours(const PtySession& s, int row, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const int fg = s.cell(row, static_cast<int>(std::string(kPrompt).size() + i)).fg;
        out += fg == kGreen    ? 'g'
               : fg == kRed    ? 'r'
               : fg == kYellow ? 'y'
               : fg == kCyan   ? 'c'
               : fg == -1      ? '.'
                               : '?';
    }
    return out;
}

SessionOptions options() {
    SessionOptions o = harness::with_prompt(kPrompt);
    o.env["KESTRUNE_HISTFILE"] = "";
    o.env["KESTRUNE_SUGGEST"] = "off";  // the lines typed here are only looked at
    return o;
}

// Types `line`, waits until it is drawn, and gives its colours; the line is cleared after.
std::string typed_colours(PtySession& s, const std::string& line) {
    EXPECT_TRUE(harness::at_prompt(s));
    const int row = s.cursor().row;
    s.send(line);
    EXPECT_TRUE(harness::handled(s));
    EXPECT_EQ(s.row(row), kPrompt + line) << s.dump();
    const std::string got = colours(s, row, line.size());
    s.send(keys::Esc);
    EXPECT_TRUE(harness::handled(s));
    return got;
}

}  // namespace

TEST(CommandColours, AfterEachOperator) {
    PtySession s(options());
    struct Row {
        std::string op;
        std::string lead;  // what the operator needs before it
    };
    const std::vector<Row> rows = {
        {"|", "echo a "}, {";", "echo a"}, {"&&", "echo a "}, {"||", "echo a "}, {"(", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.op);
        const std::string lead = r.lead.empty() ? "" : "gggg" + std::string(r.lead.size() - 4, '.');
        const std::string op(r.op.size(), 'c');
        EXPECT_EQ(typed_colours(s, r.lead + r.op + " true"), lead + op + ".gggg");
        EXPECT_EQ(typed_colours(s, r.lead + r.op + " nosuchcommand"), lead + op + ".rrrrrrrrrrrrr");
    }
}

TEST(CommandColours, WhatTheWordNames) {
    PtySession s(options());
    ASSERT_EQ(::mkdir((s.dir() + "/subdir").c_str(), 0755), 0);
    ASSERT_TRUE(harness::next_line(s, std::string("alias ll = ls -l") + keys::Enter));
    ASSERT_TRUE(harness::next_line(s, std::string("ext md = cat") + keys::Enter));
    struct Row {
        std::string line, colours;
    };
    const std::vector<Row> rows = {
        {"ls -l", "gg..."},
        {"ll", "gg"},
        {"alias", "ggggg"},
        {"notes.md", "gggggggg"},
        {"subdir", "gggggg"},
        {"subdir x", "rrrrrr.."},
        {"/bin/sh -c x", "ggggggg....."},
        {"/no/such x", "rrrrrrrr.."},
        {"echo 'a b' \"c\"", "gggg.yyyyy.yyy"},
        {"$EDITOR x", "........."},
        {"FOO=1 ls", "......gg"},
        {"ls > out", "gg.c...."},
    };
    for (const Row& r : rows) EXPECT_EQ(typed_colours(s, r.line), r.colours) << r.line;
}

TEST(CommandColours, NoneWithoutColours) {
    for (const char* term : {"", "vt100"}) {
        SessionOptions o = options();
        if (*term == '\0')
            o.env["NO_COLOR"] = "1";
        else
            o.env["TERM"] = term;
        PtySession s(o);
        EXPECT_EQ(typed_colours(s, "echo 'a' | nosuch"), std::string(17, '.')) << term;
    }
}
