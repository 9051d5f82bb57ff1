// The real shell with piped input in a folder that others can write: what it runs, where it
// goes and what "which" reports depend only on PATH, never on files planted there; "~user".
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;

namespace {

constexpr const char kPath[] = "/usr/local/bin:/usr/bin:/bin";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What sh itself runs for `name` in `dir` with `path`.
std::string sh_would_run(const std::string& dir, const std::string& path, const std::string& name) {
    const std::string cmd = "cd '" + dir + "' && PATH='" + path + "' /bin/sh -c 'command -v " + name + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (!out.empty() && out[0] != '/') out = dir + "/" + out.substr(out.rfind('/') + 1);
    return out;
}

// A world-writable folder holding a directory proj/ and, beside it, another user's proj.com.
class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        shared_ = harness::real_path(d_.mkdir("shared"));
        ASSERT_EQ(::chmod(shared_.c_str(), 0777), 0);
        d_.mkdir("shared/proj");
        d_.mkdir("shared/other");
        marker_ = d_.path() + "/planted-ran";
    }
    harness::RunResult shell(const std::string& input, const std::string& cwd,
                             std::vector<std::string> args = {"-q"}) {
        RunOptions o;
        o.args = std::move(args);
        o.cwd = cwd;
        o.env["PROMPT"] = "@";
        o.env["PATH"] = kPath;
        o.env["KESTRUNE_DRIVES"] = "c=" + shared_;
        o.env["XDG_CACHE_HOME"] = d_.path() + "/cache";
        return run_shell(input, o);
    }
    harness::TempDir d_;
    std::string shared_, marker_;
};

TEST_F(SharedFolder, APlantedProgramBesideADirectoryNeverRuns) {
    struct Case {
        std::string line, cwd;
        std::vector<std::string> args;
    } cases[] = {
        {"proj", shared_, {"-q"}},                 // the line names the directory
        {"qdx proj", shared_ + "/other", {"-q"}},  // the finder found it
        {"cd proj", shared_ + "/other", {"-q", "-y"}},
    };
    for (const mode_t mode : {0755, 0644}) {
        const std::string planted = d_.file("shared/proj.com", "#!/bin/sh\ntouch " + marker_ + "\n");
        ASSERT_EQ(::chmod(planted.c_str(), mode), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line + " / mode " + std::to_string(mode));
            ::unlink((shared_ + "/QDX_DAT").c_str());
            const auto r = shell(c.line + "\npwd\n", c.cwd, c.args);
            EXPECT_TRUE(has(r.out, "@pwd\n" + shared_ + "/proj\n")) << r.out << r.err;
            EXPECT_FALSE(exists(marker_));
            EXPECT_FALSE(has(r.err, "proj.com")) << r.err;
            ::unlink(marker_.c_str());
        }
    }
}

TEST_F(SharedFolder, WhichReportsWhatShWouldRun) {
    for (const char* name : {"ls", "ls.com", "sh"}) {
        const std::string f = d_.file("shared/" + std::string(name), "#!/bin/sh\ntouch " + marker_ + "\n");
        ASSERT_EQ(::chmod(f.c_str(), 0755), 0);
    }
    struct Case {
        std::string path;
        const char* name;
    } cases[] = {
        {kPath, "ls"},
        {kPath, "sh"},
        {std::string(kPath) + ":", "ls"},   // an empty entry is the current directory, last
        {std::string(".:") + kPath, "ls"},  // "." first: the planted one, as sh would
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        RunOptions o;
        o.cwd = shared_;
        o.env["PROMPT"] = "@";
        o.env["PATH"] = c.path;
        const auto r = run_shell("which " + std::string(c.name) + "\n", o);
        const std::string expected = sh_would_run(shared_, c.path, c.name);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(has(r.out, "@which " + std::string(c.name) + "\n" + expected + "\n"))
            << r.out << expected;
    }
    EXPECT_FALSE(exists(marker_));
}

TEST_F(SharedFolder, WhichShowsControlBytesInANameVisibly) {
    // A folder on PATH named with a title sequence must not retitle the terminal.
    const std::string bin = d_.mkdir("b\x1b]0;owned\x07in");
    ASSERT_EQ(::chmod(d_.file("b\x1b]0;owned\x07in/kes-tool", "#!/bin/sh\n").c_str(), 0755), 0);
    RunOptions o;
    o.cwd = shared_;
    o.env["PROMPT"] = "@";
    o.env["PATH"] = bin + ":" + kPath;
    const auto r = run_shell("which kes-tool\n", o);
    EXPECT_TRUE(has(r.out, "/b^[]0;owned^Gin/kes-tool\n")) << r.out;
    EXPECT_FALSE(has(r.out, "\x1b")) << r.out;
}

TEST_F(SharedFolder, AnAssociatedDataFileIsStillFoundInTheCurrentDirectory) {
    // Handed to the association's command, never run: the current directory counts here (a
    // sticky one, as /tmp is: in a folder anyone may change, no data file counts).
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    d_.file("shared/Report.class", "not a program\n");
    const auto r = shell("ext class echo shown %1\nReport arg\n", shared_);
    EXPECT_TRUE(has(r.out, "shown Report arg\n")) << r.out << r.err;
}

TEST(TildeUser, IsThatUsersHomeAndAnUnknownUserStaysAsTyped) {
    const struct passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const std::string user = me->pw_name, dir = me->pw_dir;
    harness::TempDir d;
    d.file("x", "data\n");
    RunOptions o;
    o.cwd = harness::real_path(d.path());
    o.env["PROMPT"] = "@";
    const auto r =
        run_shell("echo ~" + user + "/sub ~" + user + " ~kes-no-such-user\ncp x ~kes-no-such-user\n", o);
    EXPECT_TRUE(has(r.out, "\n" + dir + "/sub " + dir + " ~kes-no-such-user\n")) << r.out;
    // The copy lands where sh puts it, in a file of that name here, not in HOME.
    EXPECT_TRUE(exists(o.cwd + "/~kes-no-such-user")) << r.out << r.err;
    EXPECT_FALSE(exists(r.home + "/kes-no-such-user"));
}

}  // namespace
