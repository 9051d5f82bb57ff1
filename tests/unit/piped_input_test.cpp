// Standard input that is not a terminal: every byte is text, lines end at line feeds, and
// nothing waits for a key that will never be pressed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::TempDir;

namespace {

struct Ran {
    std::vector<std::string> lines;
    harness::RunResult result;
};

Ran run_recorded(const std::string& input) {
    harness::CommandRecorder rec;
    RunOptions o;
    o.env["EMXSHELL"] = rec.program();
    Ran ran;
    ran.result = harness::run_shell(input, o);
    ran.lines = rec.lines();
    return ran;
}

}  // namespace

TEST(PipedInput, EditingKeysAreCharactersOfTheLine) {
    // On a terminal these bytes would recall, clear, complete or end a line; read from a pipe
    // they are what the line holds, and the line runs once, as written.
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {"Ctrl-P does not repeat the line before", "echo one\n\x10\n", {"echo one", "\x10"}},
        {"Ctrl-N", "echo one\necho \x0e two\n", {"echo one", "echo \x0e two"}},
        {"Ctrl-C does not cut the line", "echo a\x03rm b\n", {"echo a\x03rm b"}},
        {"Esc does not clear it",
         "echo gone\x1b"
         "echo kept\n",
         {"echo gone\x1b"
          "echo kept"}},
        {"Tab does not complete", "echo x\ty\n", {"echo x\ty"}},
        {"Backspace and DEL do not delete",
         "echo ab\x08\x7f"
         "c\n",
         {"echo ab\x08\x7f"
          "c"}},
        {"Ctrl-D does not end the shell", "\x04\necho after\n", {"\x04", "echo after"}},
        {"Ctrl-K Ctrl-A Ctrl-L", "echo \x0bq\x01\x0cz\n", {"echo \x0bq\x01\x0cz"}},
        {"an escape sequence is text", "echo \x1b[A up\n", {"echo \x1b[A up"}},
        {"CR LF ends a line, a lone CR does not", "echo a\r\necho b\rc\n", {"echo a", "echo b\rc"}},
        {"the last line needs no line end", "echo one\necho last", {"echo one", "echo last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = run_recorded(c.input);
        EXPECT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_FALSE(r.result.timed_out);
        EXPECT_EQ(r.lines, c.ran);
    }
}

TEST(PipedInput, TheTranscriptShowsControlBytesVisibly) {
    const Ran r = run_recorded("echo \x10x\x1b[31m\n");
    EXPECT_NE(r.result.out.find("echo ^Px^[[31m"), std::string::npos) << r.result.out;
    EXPECT_EQ(r.result.out.find("\x1b[31m"), std::string::npos);
}

TEST(PipedInput, TheEndOfInputEndsTheShell) {
    for (const std::string& input : std::vector<std::string>{"", "\n", "echo x\n", "\r\n\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(input));
        const Ran r = run_recorded(input);
        EXPECT_FALSE(r.result.timed_out);
        EXPECT_EQ(r.result.status, 0);
    }
}

TEST(PipedInput, QdxWithSeveralMatchesEntersTheFirstAndReadsOn) {
    // No chooser opens: it would take the lines that follow as its keys.
    TempDir drive;
    drive.mkdir("one/bar");
    drive.mkdir("two/bar");
    const std::string root = harness::real_path(drive.path());
    drive.file("QDX_DAT", "/one/bar\n/two/bar\n");
    RunOptions o;
    o.cwd = root;
    o.env["KESTRUNE_DRIVES"] = "c=" + root;
    o.env["XDG_CACHE_HOME"] = root + "/cache";
    const auto r = harness::run_shell("qdx bar\necho now in $PWD\n", o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.out.find("\nnow in " + root + "/one/bar\n"), std::string::npos) << r.out;
}
