// The one way the shell changes directory: a typed path is read as a form (drives, backslashes,
// ".." out of a removed directory), a found one is entered as it stands; either way the drive
// remembers where the shell went and its database learns the directory.
#include "interp/change_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/util.h"
#include "interp/shell.h"
#include "tests/harness/run_shell.h"

namespace {

class EnterDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"a/b", "lit\\x", "gone/deeper"}) tmp_.mkdir("drive/" + std::string(d));
        drive_ = harness::real_path(tmp_.path() + "/drive");
        ::chmod(drive_.c_str(), 0755);
        start_ = get_cwd();
        ::setenv("KESTRUNE_DRIVES", ("c=" + drive_).c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (tmp_.path() + "/cache").c_str(), 1);
    }
    void TearDown() override {
        if (::chdir(start_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << start_;
        ::unsetenv("KESTRUNE_DRIVES");
        ::unsetenv("XDG_CACHE_HOME");
    }

    harness::TempDir tmp_;
    std::string drive_;
    std::string start_;
};

}  // namespace

TEST_F(EnterDirectory, TypedPathsAreFormsAndFoundOnesStandAsTheyAre) {
    struct Case {
        const char* from;  // below the drive
        int removed;       // how many of its folders are removed, from the deepest up
        DirPath how;
        std::string path;   // "@" at its start stands for the drive
        const char* lands;  // below the drive; nullptr: not entered
    } cases[] = {
        {"a", 0, DirPath::Typed, "b", "/a/b"},
        {"", 0, DirPath::Typed, "a\\b", "/a/b"},         // a backslash separates
        {"", 0, DirPath::Found, "@/a\\b", nullptr},      // no directory of that very name
        {"", 0, DirPath::Typed, "@/lit\\x", "/lit\\x"},  // one of that very name is taken
        {"", 0, DirPath::Found, "@/lit\\x", "/lit\\x"},
        {"a/b", 0, DirPath::Typed, "c:\\a", "/a"},  // a drive form
        {"a/b", 0, DirPath::Found, "c:\\a", nullptr},
        {"a", 0, DirPath::Typed, "missing", nullptr},
        // Out of a removed directory: the nearest folder above that is still there.
        {"gone/deeper", 1, DirPath::Typed, "..", "/gone"},
        {"gone/deeper", 2, DirPath::Typed, "..\\", ""},
        {"gone/deeper", 2, DirPath::Typed, "../", ""},
    };
    const std::string db_was = "/a\n/lit\\x\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tmp_.mkdir("drive/gone/deeper");
        const std::string db = tmp_.file("drive/QDX_DAT", db_was);
        const std::string from = drive_ + (*c.from ? "/" : "") + c.from;
        ASSERT_EQ(::chdir(from.c_str()), 0);
        Shell shell;
        shell.cwd = from;
        for (int i = 0; i < c.removed; ++i) {
            const std::string dir =
                from.substr(0, from.size() - (i == 0 ? 0 : std::string("/deeper").size()));
            ASSERT_EQ(::rmdir(dir.c_str()), 0) << dir;
        }
        const std::string path = c.path[0] == '@' ? drive_ + c.path.substr(1) : c.path;
        const bool entered = enter_directory(shell, path, c.how);
        EXPECT_EQ(entered, c.lands != nullptr);
        if (c.lands) {
            EXPECT_EQ(get_cwd(), drive_ + c.lands);
            EXPECT_EQ(shell.drives.dir('c'), drive_ + c.lands);    // the drive remembers it
            const std::string line = std::string(c.lands) + "\n";  // the drive's root has none
            EXPECT_EQ(harness::read_file(db),
                      *c.lands && db_was.find(line) == std::string::npos ? db_was + line : db_was);
        } else {
            EXPECT_EQ(get_cwd(), from);
            EXPECT_EQ(harness::read_file(db), db_was);
        }
    }
}
