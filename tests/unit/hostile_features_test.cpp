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

// The same file is read only through folders that no one but the user or root could have
// changed: with HOME or XDG_CONFIG_HOME in another user's folder (sudo -E, su without -), that
// user could link or move any file of root's there, and its lines would run as root.
TEST(HostileFeatures, StartupSettingsFileIsReadOnlyThroughFoldersOfTheUserOrRoot) {
    enum class Change { none, other_owner, anyone_writes, other_group_writes, sticky_anyone_writes };
    struct Case {
        const char* what;
        const char* folder;  // under the test's folder, changed as `change` says; "" for none
        Change change;
        const char* layout;   // "link-file", "link-folder-own", "link-folder-other", "xdg" or ""
        const char* message;  // after "settings file 'PATH' "; "" when the file is read
    };
    const Case cases[] = {
        {"the user's own folders", "", Change::none, "", ""},
        {"HOME in another user's folder", "home", Change::other_owner, "",
         "lies in folder '@/home', which belongs to another user"},
        {"a folder anyone may write", "home/.config", Change::anyone_writes, "",
         "lies in folder '@/home/.config', which can be written by anyone"},
        {"a folder another group may write", "home/.config/kestrune", Change::other_group_writes, "",
         "lies in folder '@/home/.config/kestrune', which can be written by other users"},
        {"a sticky folder anyone may write, the user's folders below it", "home",
         Change::sticky_anyone_writes, "", ""},
        {"another user's folder inside a sticky folder", "home/.config", Change::other_owner, "",
         "lies in folder '@/home/.config', which belongs to another user"},
        {"the file a link to a file of root's", "", Change::none, "link-file", "is a symbolic link"},
        {"a folder that is the user's own link", "", Change::none, "link-folder-own", ""},
        {"a folder that is another user's link", "", Change::none, "link-folder-other",
         "lies in folder '@/home/.config', which belongs to another user"},
        {"XDG_CONFIG_HOME in another user's folder", "home/conf", Change::other_owner, "xdg",
         "lies in folder '@/home/conf', which belongs to another user"},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string layout = c.layout;
        const std::string home = t.mkdir("home");
        const std::string lines = "-x echo FROM${IFS}SETTINGS\n";
        std::string path = home + "/.config/kestrune/settings";
        RunOptions o;
        o.env["HOME"] = home;
        o.env["KESTRUNE_HISTFILE"] = "";
        if (layout == "xdg") {
            path = t.file("home/conf/kestrune/settings", lines);
            o.env["XDG_CONFIG_HOME"] = home + "/conf";
        } else if (layout == "link-file") {
            // Root's own file, say a database that holds a directory named "x;id>PWNED;#".
            const std::string roots = t.file("roots/QDX_DATC", lines);
            t.mkdir("home/.config/kestrune");
            ASSERT_EQ(::symlink(roots.c_str(), path.c_str()), 0);
        } else if (layout.starts_with("link-folder")) {
            const std::string real = t.mkdir("elsewhere/config");
            t.file("elsewhere/config/kestrune/settings", lines);
            const std::string link = home + "/.config";
            ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
            if (layout == "link-folder-other") {
                ASSERT_EQ(::lchown(link.c_str(), kOther, static_cast<gid_t>(-1)), 0);
            }
        } else {
            t.file("home/.config/kestrune/settings", lines);
        }
        if (*c.folder) {
            const std::string folder = t.path() + "/" + c.folder;
            switch (c.change) {
            case Change::none: break;
            case Change::other_owner:
                ASSERT_EQ(::chown(folder.c_str(), kOther, static_cast<gid_t>(-1)), 0);
                break;
            case Change::anyone_writes: ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); break;
            case Change::other_group_writes:
                ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), kOther), 0);
                ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
                break;
            case Change::sticky_anyone_writes: ASSERT_EQ(::chmod(folder.c_str(), 01777), 0); break;
            }
        }
        const auto r = run_shell("echo next\n", o);
        EXPECT_NE(r.out.find("next"), std::string::npos) << r.out;
        if (*c.message) {
            std::string message = c.message;
            if (const std::size_t at = message.find('@'); at != std::string::npos)
                message.replace(at, 1, t.path());
            EXPECT_EQ(r.out.find("FROM SETTINGS"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("settings file '" + path + "' " + message + ": not read\n"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_NE(r.out.find("FROM SETTINGS"), std::string::npos) << r.out << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

// "alias -w" and "ext -w" never write into a file that another user owns: root's later
// "source" (or its next start) would run whatever that user then puts in it.
TEST(HostileFeatures, DefinitionsAreNeverWrittenIntoAnotherUsersFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    struct Case {
        const char* what;
        const char* command;  // "@" stands for the file's path
        const char* at;       // where the file is, under the test's folder
        bool link;            // the name is the user's link to the other user's file
    };
    const Case cases[] = {
        {"alias -w FILE", "alias -w @", "rc", false},
        {"alias -w into the start-up file", "alias -w", "home/.config/kestrune/settings", false},
        {"ext -w FILE", "ext -w @", "rc", false},
        {"ext -w into the start-up file", "ext -w", "home/.config/kestrune/settings", false},
        {"alias -w through a link", "alias -w @", "rc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        t.mkdir("home");
        const std::string theirs = "-x echo THEIRS\n";
        std::string path = t.file(c.at, theirs);
        std::string target = path;
        if (c.link) {
            target = t.file("theirs.rc", theirs);
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        }
        ASSERT_EQ(::chown(target.c_str(), kOther, static_cast<gid_t>(-1)), 0);
        std::string command = c.command;
        if (const std::size_t at = command.find('@'); at != std::string::npos) command.replace(at, 1, path);
        RunOptions o;
        o.env["HOME"] = t.path() + "/home";
        o.env["KESTRUNE_HISTFILE"] = "";
        // The start-up file is another user's too: it is not read, and then not written.
        const auto r = run_shell("alias ll = ls -l\next md = glow\n" + command + "\n", o);
        EXPECT_NE(r.err.find("kestrune: " + path + ": belongs to another user: not written\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("written to file"), std::string::npos) << r.out;
        EXPECT_EQ(harness::read_file(target), theirs);
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
    }
}

// With no file named, "alias -w" and "ext -w" write the start-up file only where the next shell
// would read it: through folders that only the user or root could have changed. Anywhere else
// the write would not be read back, and the file's old lines it keeps may be anyone's.
TEST(HostileFeatures, DefinitionsGoIntoTheStartupFileOnlyWhereItWouldBeRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    enum class Change { other_owner, anyone_writes, other_group_writes };
    struct Case {
        const char* command;
        const char* folder;  // under the test's folder
        Change change;
        const char* reason;
    };
    const Case cases[] = {
        {"alias -w", "home", Change::other_owner, "belongs to another user"},
        {"ext -w", "home", Change::other_owner, "belongs to another user"},
        {"alias -w", "home/.config", Change::anyone_writes, "can be written by anyone"},
        {"ext -w", "home/.config/kestrune", Change::other_group_writes, "can be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + c.folder + " changed");
        TempDir t;
        t.mkdir("home/.config/kestrune");
        const std::string folder = t.path() + "/" + c.folder;
        switch (c.change) {
        case Change::other_owner:
            ASSERT_EQ(::chown(folder.c_str(), kOther, static_cast<gid_t>(-1)), 0);
            break;
        case Change::anyone_writes: ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); break;
        case Change::other_group_writes:
            ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), kOther), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
            break;
        }
        const std::string path = t.path() + "/home/.config/kestrune/settings";
        RunOptions o;
        o.env["HOME"] = t.path() + "/home";
        o.env["KESTRUNE_HISTFILE"] = "";
        const auto r = run_shell("alias ll = ls -l\next md = glow\n" + std::string(c.command) + "\n", o);
        EXPECT_NE(r.err.find("kestrune: " + path + ": lies in folder '" + folder + "', which " + c.reason +
                             ": not written\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("written to file"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(path));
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
