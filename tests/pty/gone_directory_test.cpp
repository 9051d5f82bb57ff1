// The current directory removed under the shell, in a real terminal: said once before the
// next prompt, the prompt still showing where the shell was, programs run without sh's own
// complaint, and "cd .." reaching the nearest folder above that still exists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;

namespace {

constexpr int kCols = 200;  // the prompt holds a long temporary path

harness::SessionOptions in(const std::string& dir) {
    harness::SessionOptions o;
    o.cwd = dir;
    o.cols = kCols;
    return o;
}

int rows_with(const PtySession& s, const std::string& text) {
    int n = 0;
    for (int r = 0; r < 25; ++r) {
        if (s.row(r).find(text) != std::string::npos) ++n;
    }
    return n;
}

// Types the line and waits for the prompt after it, exactly `next_prompt`, on a row below.
bool run(PtySession& s, const std::string& line, const std::string& next_prompt) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    return s.wait_until([&] {
        for (int r = from + 1; r < 25; ++r) {
            if (s.row(r) == next_prompt) return true;
        }
        return false;
    });
}

TEST(GoneDirectory, SaidOnceAndTheLinesAfterItRunQuietly) {
    const harness::TempDir t;
    const std::string deep = t.mkdir("a/b/c");
    PtySession s(in(deep));
    ASSERT_TRUE(s.wait_for("[" + deep + "]")) << s.dump();
    std::filesystem::remove_all(t.path() + "/a/b");
    s.send("\r");
    const std::string said = "Current directory no longer exists: " + deep;
    ASSERT_TRUE(s.wait_for(said)) << s.dump();
    // The prompt still shows where the shell is.
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor().row) == "[" + deep + "]"; })) << s.dump();
    ASSERT_TRUE(run(s, "echo still running", "[" + deep + "]")) << s.dump();
    EXPECT_EQ(rows_with(s, "still running"), 2) << s.dump();  // the line and its output
    ASSERT_TRUE(run(s, "ls", "[" + deep + "]")) << s.dump();
    ASSERT_TRUE(run(s, "", "[" + deep + "]")) << s.dump();
    EXPECT_EQ(rows_with(s, said), 1) << s.dump();
    EXPECT_EQ(rows_with(s, "getcwd"), 0) << s.dump();

    // Another folder, removed in turn, is said again.
    ASSERT_TRUE(run(s, "cd ..", "[" + t.path() + "/a]")) << s.dump();
    const std::string next = t.mkdir("a/next");
    ASSERT_TRUE(run(s, "cd next", "[" + next + "]")) << s.dump();
    std::filesystem::remove_all(next);
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Current directory no longer exists: " + next)) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

// A program started there is told a PWD that stays its own directory: once the shell has moved
// on, a job that goes to "$PWD" must not land in the shell's new directory and write there.
TEST(GoneDirectory, AJobStartedThereNeverTakesTheShellsNextDirectoryForItsOwn) {
    const harness::TempDir t;
    const std::string deep = t.mkdir("a/b/c");
    const std::string other = t.mkdir("other");
    const std::string go = t.path() + "/go";
    ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
    PtySession s(in(deep));
    ASSERT_TRUE(s.wait_for("[" + deep + "]")) << s.dump();
    std::filesystem::remove_all(t.path() + "/a/b");
    s.send("\r");
    ASSERT_TRUE(s.wait_for("Current directory no longer exists: " + deep)) << s.dump();
    s.send("sh -c 'echo job${IFS}started; read x < " + go + "; cd \"$PWD\" && touch planted' &\r");
    ASSERT_TRUE(s.wait_for("job started")) << s.dump();
    ASSERT_TRUE(run(s, "cd " + other, "[" + other + "]")) << s.dump();
    {
        const int fd = ::open(go.c_str(), O_WRONLY);  // once the job reads
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x\n", 2), 2);
        ::close(fd);
    }
    ASSERT_TRUE(run(s, "wait", "[" + other + "]")) << s.dump();
    EXPECT_FALSE(std::filesystem::exists(other + "/planted")) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(GoneDirectory, CdDotDotReachesTheNearestFolderThatExists) {
    struct Case {
        const char* line;
        const char* removed;  // under the test folder; the shell starts in a/b/c
        const char* reached;
    };
    const std::vector<Case> cases = {
        {"cd ..", "a/b/c", "a/b"}, {"cd ..", "a/b", "a"},  {"cd..", "a/b", "a"},
        {"chdir ..", "a", ""},     {"cd ../", "a/b", "a"}, {"cd ..\\", "a/b", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " with " + c.removed + " removed");
        const harness::TempDir t;
        const std::string deep = t.mkdir("a/b/c");
        PtySession s(in(deep));
        ASSERT_TRUE(s.wait_for("[" + deep + "]")) << s.dump();
        std::filesystem::remove_all(t.path() + "/" + c.removed);
        const std::string reached = *c.reached ? t.path() + "/" + c.reached : t.path();
        ASSERT_TRUE(run(s, c.line, "[" + reached + "]")) << s.dump();
        const int typed = s.cursor().row;
        ASSERT_TRUE(run(s, "pwd", "[" + reached + "]")) << s.dump();
        EXPECT_EQ(s.row(typed + 1), reached) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
}

}  // namespace
