// Drives as named directories: the map from KESTRUNE_DRIVES, the current drive as the longest
// root, the directory each drive remembers, and the drive spellings of the path arguments.
#include "base/drives.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/util.h"
#include "tests/harness/run_shell.h"

namespace {

class Drives : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = get_cwd();
        top_ = real(tmp_.path());
        tmp_.mkdir("home/src");
        tmp_.mkdir("data/x");
        set_map("c=/;h=" + top_ + "/home;d=" + top_ + "/data/");
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(old_.c_str()), 0);
        ::unsetenv("KESTRUNE_DRIVES");
    }
    void set_map(const std::string& value) {
        ::setenv("KESTRUNE_DRIVES", value.c_str(), 1);
        drives_.reload();
    }
    static std::string real(const std::string& p) {
        char* r = ::realpath(p.c_str(), nullptr);
        std::string out = r ? r : p;
        std::free(r);
        return out;
    }
    harness::TempDir tmp_;
    std::string old_, top_;
    ::Drives drives_;  // the fixture is named after what it tests
};

TEST_F(Drives, MapParsing) {
    struct Case {
        std::string value;
        std::string letters;  // the drives in map order
    } cases[] = {
        {"", "C"},
        {"garbage;;=x;1=/;h=relative", "C"},  // nothing usable: the default map
        {"d=/tmp;c=/", "DC"},
        {" e = /x ;f=/y", "F"},  // "e " is no letter followed by "="
        {"h=/a;H=/b", "H"},      // a later entry replaces the earlier one
        {"q=\\tmp", "Q"},
    };
    for (const Case& c : cases) {
        set_map(c.value);
        std::string got;
        for (const Drive& d : drives_.map()) got.push_back(d.letter);
        EXPECT_EQ(got, c.letters) << c.value;
    }
    set_map("h=/a;H=/b//");
    EXPECT_EQ(drives_.root('h'), "/b");
}

TEST_F(Drives, TheLongestRootIsTheCurrentDrive) {
    EXPECT_EQ(drives_.drive_of(top_ + "/home/src"), 'H');
    EXPECT_EQ(drives_.drive_of(top_ + "/home"), 'H');
    EXPECT_EQ(drives_.drive_of(top_ + "/homework"), 'C');  // a prefix of the name is not the root
    EXPECT_EQ(drives_.drive_of(top_ + "/data"), 'D');
    EXPECT_EQ(drives_.drive_of("/"), 'C');
    set_map("h=" + top_ + "/home");
    EXPECT_EQ(drives_.drive_of("/usr"), 0);  // under no drive of the map
    ASSERT_EQ(::chdir("/usr"), 0);
    EXPECT_EQ(drives_.current(), 0);
    EXPECT_EQ(changedir(drives_, "\\"), -1);  // chdir\ does nothing outside every drive
    EXPECT_EQ(get_cwd(), "/usr");
}

TEST_F(Drives, EachDriveRemembersWhereTheUserWas) {
    ASSERT_EQ(changedir(drives_, top_ + "/home/src"), 0);
    ASSERT_EQ(changedir(drives_, "d:"), 0);  // first visit: the root
    EXPECT_EQ(get_cwd(), top_ + "/data");
    ASSERT_EQ(changedir(drives_, "x"), 0);
    ASSERT_EQ(changedir(drives_, "H:"), 0);  // letters in either case
    EXPECT_EQ(get_cwd(), top_ + "/home/src");
    ASSERT_EQ(changedir(drives_, "d:"), 0);
    EXPECT_EQ(get_cwd(), top_ + "/data/x");
    ASSERT_EQ(changedir(drives_, "h:\\"), 0);
    EXPECT_EQ(get_cwd(), top_ + "/home");
    ASSERT_EQ(changedir(drives_, "d:/x"), 0);
    EXPECT_EQ(get_cwd(), top_ + "/data/x");
    ASSERT_EQ(changedir(drives_, "h:src"), 0);  // relative to where h was
    EXPECT_EQ(get_cwd(), top_ + "/home/src");
    ASSERT_EQ(changedir(drives_, "\\"), 0);  // the current drive's root
    EXPECT_EQ(get_cwd(), top_ + "/home");
    ASSERT_EQ(changedir(drives_, "\\src"), 0);
    EXPECT_EQ(get_cwd(), top_ + "/home/src");
    EXPECT_EQ(changedir(drives_, "q:"), -1);  // an unknown letter fails
    EXPECT_EQ(changedir(drives_, "d:\\missing"), -1);
    EXPECT_EQ(get_cwd(), top_ + "/home/src");  // and a failure moves nothing
}

TEST_F(Drives, ARemovedRememberedDirectoryFallsBackToTheRoot) {
    ASSERT_EQ(changedir(drives_, top_ + "/data/x"), 0);
    ASSERT_EQ(changedir(drives_, "h:"), 0);
    ASSERT_EQ(::rmdir((top_ + "/data/x").c_str()), 0);
    EXPECT_EQ(changedir(drives_, "d:"), 0);
    EXPECT_EQ(get_cwd(), top_ + "/data");
}

TEST_F(Drives, ResolvingThePathSpellings) {
    ASSERT_EQ(::chdir((top_ + "/home").c_str()), 0);
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"a\\b", "a/b"},
        {"/usr", "/usr"},
        {"q:x", "q:x"},  // no such drive: an ordinary name
        {"d:\\x", top_ + "/data/x"},
        {"d:///x", top_ + "/data/x"},
        {"c:\\", "/"},
        {"\\", top_ + "/home"},
    };
    for (const Case& c : cases) EXPECT_EQ(drives_.resolve(c.in), c.out) << c.in;
}

}  // namespace
