// Directory and file names chosen by someone else never reach the terminal raw: the qdx
// program's progress line and matches, the shell's cd, and the messages that quote a name show
// their control bytes as ^X. Into a pipe, qdx keeps the exact bytes, since scripts cd to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;

namespace {

// Sets the window title; and, for a drive's root, whose name may hold no ';', switches to
// the alternate screen.
const std::string kTitleSeq = "\x1b]0;owned\x07";
const std::string kTitleShown = "^[]0;owned^G";
const std::string kAltSeq = "\x1b[?1049h";
const std::string kAltShown = "^[[?1049h";

// A drive whose root and one directory in it are named with control sequences.
struct HostileDrive {
    harness::TempDir tmp;
    std::string root, evil;  // as they are
    std::string evil_shown;  // as the terminal must show the second
    HostileDrive() {
        tmp.mkdir("drive" + kAltSeq + "/evil" + kTitleSeq + "/sub");
        const std::string base = harness::real_path(tmp.path());
        root = base + "/drive" + kAltSeq;
        evil = root + "/evil" + kTitleSeq;
        evil_shown = base + "/drive" + kAltShown + "/evil" + kTitleShown;
    }
    std::map<std::string, std::string> env() const {
        return {{"KESTRUNE_DRIVES", "c=" + root}, {"XDG_CACHE_HOME", root + "/cache"}};
    }
};

void expect_untouched_terminal(const PtySession& s) {
    EXPECT_EQ(s.title().find("owned"), std::string::npos) << s.title();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.output().find(kTitleSeq), std::string::npos);
    EXPECT_EQ(s.output().find(kAltSeq), std::string::npos);
}

}  // namespace

TEST(NamesOnTerminal, QdxProgramShowsTheProgressLineAndMatchesVisibly) {
    HostileDrive d;
    harness::SessionOptions o;
    o.program = QDX_BIN;
    o.args = {"c:", "evil"};
    o.cwd = d.root;
    o.env = d.env();
    PtySession s(o);
    ASSERT_EQ(s.wait_exit(), 0) << s.dump();  // and all it wrote taken in
    expect_untouched_terminal(s);
    EXPECT_NE(s.output().find("drive" + kAltShown), std::string::npos);  // the progress line
    EXPECT_EQ(s.row(2), d.evil_shown) << s.dump();
}

TEST(NamesOnTerminal, QdxProgramWritesTheExactBytesIntoAPipe) {
    HostileDrive d;
    harness::RunOptions o;
    o.program = QDX_BIN;
    o.args = {"c:", "evil"};
    o.cwd = d.root;
    o.env = d.env();
    const auto r = harness::run_shell("", o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Scanning drive C .. .  .\nDone.\n" + d.evil + "\n");
}

TEST(NamesOnTerminal, ShellCdShowsTheCurrentDirectoryVisibly) {
    HostileDrive d;
    harness::SessionOptions o;
    o.cwd = d.evil;
    o.env = d.env();
    PtySession s(o);
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("cd\r");
    EXPECT_TRUE(s.wait_until([&] {
        for (int r = 0; r < 25; ++r)
            if (s.row(r) == d.evil_shown) return true;
        return false;
    })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
    expect_untouched_terminal(s);
}

// Each line, read from a settings file, quotes a name that holds a control sequence.
TEST(NamesOnTerminal, MessagesQuoteNamesVisibly) {
    harness::TempDir tmp;
    const std::string here = harness::real_path(tmp.path());
    const std::string nowhere = here + "/nowhere/";
    // A command processor that cannot be started: executable, but no program.
    const std::string processor = tmp.file("sh" + kTitleSeq);
    std::filesystem::permissions(processor, std::filesystem::perms::owner_all);
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Quoted where the sequence's ";" would otherwise end the command.
        {"cd '" + nowhere + kTitleSeq + "'", "Cannot change to this directory: " + nowhere + kTitleShown},
        {"source '" + nowhere + kTitleSeq + "'", "cannot find file '" + nowhere + kTitleShown + "'"},
        {"unalias x" + kAltSeq, "no such alias: 'x" + kAltShown + "'"},
        {"unext x" + kAltSeq, "no such extension defined: 'x" + kAltShown + "'"},
        {"alias -w '" + nowhere + kTitleSeq + "'",
         "error writing aliases to file '" + nowhere + kTitleShown + "'"},
        {"echo a | cat", "kestrune: cannot start " + here + "/sh" + kTitleShown + ":"},
    };
    std::string settings = "alias a = echo a\next .a = echo\n";
    for (const auto& [line, message] : cases) settings += line + "\n";
    const std::string file = tmp.file("settings", settings);
    harness::RunOptions o;
    o.env["EMXSHELL"] = processor;
    const auto r = harness::run_shell("source " + file + "\n", o);
    const std::string all = r.out + r.err;
    EXPECT_EQ(all.find('\x1b'), std::string::npos) << all;
    for (const auto& [line, message] : cases)
        EXPECT_NE(all.find(message), std::string::npos) << line << "\n" << all;
}
