// The qdx program's command line as a Unix tool has it: help, version, a wrong option, and an
// exit status a script can act on, with one line on standard error for each failure; the
// shell's qdx says the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "tests/harness/run_shell.h"

namespace {

class QdxProgram : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_.mkdir("drive/os2/dll");
        tmp_.mkdir("drive/-dash");
        drive_ = harness::real_path(tmp_.path() + "/drive");
    }
    harness::RunOptions options() const {
        harness::RunOptions o;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_ + ";m=" + drive_ + "/missing";
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        return o;
    }
    harness::RunResult qdx(const std::vector<std::string>& args) const {
        harness::RunOptions o = options();
        o.program = QDX_BIN;
        o.args = args;
        return harness::run_shell("", o);
    }
    std::string db() const { return harness::read_file(drive_ + "/QDX_DAT"); }

    harness::TempDir tmp_;
    std::string drive_;
};

}  // namespace

TEST_F(QdxProgram, HelpVersionAndWrongOptions) {
    for (const char* opt : {"-h", "--help"}) {
        SCOPED_TRACE(opt);
        const auto r = qdx({opt, "c:"});  // ends the run: nothing else is done
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: qdx ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(db(), "");
    }
    auto r = qdx({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("qdx (Kestrune) ") + kVersion + "\n");

    // A wrong option anywhere before "--" stops the run before any argument is acted on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"c:", "-x"}, {"dll", "--he"}}) {
        SCOPED_TRACE(args.back());
        r = qdx(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("qdx: unknown option: " + args.back() + "\nUsage: qdx ", 0), 0u) << r.err;
        EXPECT_EQ(db(), "");
    }

    // After "--" every argument is a name: "--help" then begins like "-dash".
    r = qdx({"--", "-dash", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, drive_ + "/-dash\n" + drive_ + "/-dash\n");
}

TEST_F(QdxProgram, ExitStatusSaysWhatHappened) {
    ASSERT_EQ(qdx({"c:"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;  // below the drive, one per line
        std::string err;
    } cases[] = {
        {"a match", {"dll"}, 0, "/os2/dll\n", ""},
        {"a rescan written", {"c:"}, 0, "Scanning drive C .. .  .\nDone.\n", ""},
        {"nothing matches", {"zzz"}, 1, "", "No directory matches: zzz\n"},
        {"an empty name", {""}, 1, "", "No directory matches: \n"},
        {"an undefined drive", {"z:"}, 2, "", "Drive Z: is not defined\n"},
        {"a drive whose directory is not there",
         {"m:"},
         2,
         "",
         "Drive M: cannot be read: DRIVE/missing: No such file or directory\n"},
        {"the worst outcome wins",
         {"zzz", "dll", "q:"},
         2,
         "/os2/dll\n",
         "No directory matches: zzz\nDrive Q: is not defined\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = qdx(c.args);
        EXPECT_EQ(r.status, c.status);
        std::string out = c.out, err = c.err;
        if (out.rfind("/", 0) == 0) out = drive_ + out;
        if (const auto at = err.find("DRIVE"); at != std::string::npos) err.replace(at, 5, drive_);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, err);
    }

    // A database that could not be written, and a current directory on no drive.
    harness::RunOptions o = options();
    o.program = QDX_BIN;
    o.args = {"dll"};
    o.env["KESTRUNE_DRIVES"] = "c=" + drive_ + "/os2";
    auto r = harness::run_shell("", o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("The current directory lies on no drive: " + drive_ + "\n"), std::string::npos)
        << r.err;

    tmp_.mkdir("ro/QDX_DAT");  // a directory at the database's place, and no cache folder
    tmp_.mkdir("ro/sub");
    o.env["KESTRUNE_DRIVES"] = "c=" + harness::real_path(tmp_.path() + "/ro");
    o.env["XDG_CACHE_HOME"] = tmp_.file("not-a-folder", "x");
    o.cwd = tmp_.path() + "/ro";
    r = harness::run_shell("", o);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("directory database of drive C not written"), std::string::npos) << r.err;
}

// The shell's qdx says the same lines, and goes on.
TEST_F(QdxProgram, ShellBuiltinSaysTheSame) {
    const auto r = harness::run_shell("qdx z:\nqdx zzz\nqdx m:\necho after\n", options());
    EXPECT_EQ(r.err, "Drive Z: is not defined\nNo directory matches: zzz\nDrive M: cannot be read: " +
                         drive_ + "/missing: No such file or directory\n");
    EXPECT_NE(r.out.find("after\n"), std::string::npos) << r.out;
}
