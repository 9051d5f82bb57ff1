// The shell's own files as another user on the same system may have planted or opened them,
// through the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

constexpr uid_t kOther = 65534;  // nobody: the other user

}  // namespace

// The start-up settings file is read without the user asking: its lines run unseen. One that
// someone else wrote, or anyone may write, is refused with a message and nothing of it runs.
TEST(HostileFeatures, StartupSettingsFileRunsOnlyWhenOnlyTheUserCouldHaveWrittenIt) {
    struct Case {
        const char* what;
        bool other_owner;
        mode_t mode;
        bool read;
        const char* message;  // on standard error when refused
    };
    const Case cases[] = {
        {"the user's own", false, 0644, true, ""},
        {"group-writable, the user's own", false, 0664, true, ""},
        {"another user's", true, 0644, false, "belongs to another user: not read"},
        {"writable by anyone", false, 0666, false, "can be written by anyone: not read"},
    };
    for (const Case& c : cases) {
        if (c.other_owner && ::geteuid() != 0) continue;  // only root can plant one here
        TempDir home;
        const std::string path = home.file(".config/kestrune/settings", "-x echo FROM${IFS}SETTINGS\n");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.other_owner) {
            ASSERT_EQ(::chown(path.c_str(), kOther, static_cast<gid_t>(-1)), 0);
        }
        RunOptions o;
        o.env["HOME"] = home.path();
        o.env["KESTRUNE_HISTFILE"] = "";
        const auto r = run_shell("echo next\n", o);
        EXPECT_EQ(r.out.find("FROM SETTINGS") != std::string::npos, c.read) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("next"), std::string::npos) << c.what;
        if (*c.message) {
            EXPECT_NE(r.err.find("settings file '" + path + "' " + c.message), std::string::npos)
                << c.what << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, "") << c.what;
        }
    }
}

// A drive's database named by a link that another user planted in the drive's folder is not
// read through it: entering a directory must not copy a file of root's out beside the link.
TEST(HostileFeatures, APlantedLinkAsTheDriveDatabaseIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    TempDir t;
    const std::string drive = t.mkdir("drive");
    t.mkdir("drive/sub");
    ASSERT_EQ(::chmod(drive.c_str(), 0777), 0);
    const std::string closed = t.mkdir("closed");
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
    const std::string secret = t.file("closed/list", "/private/of/root\n");
    const std::string db = drive + "/QDX_DAT";
    ASSERT_EQ(::symlink(secret.c_str(), db.c_str()), 0);
    ASSERT_EQ(::lchown(db.c_str(), kOther, static_cast<gid_t>(-1)), 0);

    RunOptions o;
    o.env["KESTRUNE_HISTFILE"] = "";
    o.env["KESTRUNE_DRIVES"] = "t=" + drive;
    const auto r = run_shell("cd " + drive + "/sub\n", o);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& e : std::filesystem::directory_iterator(drive)) {
        if (e.is_symlink() || !e.is_regular_file()) continue;
        EXPECT_EQ(harness::read_file(e.path()).find("/private/of/root"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(db));
    EXPECT_EQ(harness::read_file(secret), "/private/of/root\n");
}
