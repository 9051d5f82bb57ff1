// The directory database keeps itself current through the shell: a directory entered that the
// database lacks is appended (the file staying one a scan could have written), and a found
// directory that is gone is taken out, reported, and the next match taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;

namespace {

class FinderCurrent : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"one/bar", "two/bar/deep", "two/barn", "old"})
            tmp_.mkdir("drive/" + std::string(d));
        drive_ = harness::real_path(tmp_.path() + "/drive");
        ::chmod(drive_.c_str(), 0755);
    }
    harness::RunOptions options(std::vector<std::string> args = {"-q"}) const {
        harness::RunOptions o;
        o.args = std::move(args);
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_ + ";d=" + drive_ + "/two";
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        return o;
    }
    harness::RunResult shell(const std::string& input, std::vector<std::string> args = {"-q"}) const {
        return harness::run_shell(input, options(std::move(args)));
    }
    harness::RunResult qdx(const std::string& name) const {
        harness::RunOptions o = options({name});
        o.program = QDX_BIN;
        return harness::run_shell("", o);
    }
    std::string db() const { return harness::read_file(drive_ + "/QDX_DAT"); }
    std::string put_db(const std::string& text) const { return tmp_.file("drive/QDX_DAT", text); }

    harness::TempDir tmp_;
    std::string drive_;
};

}  // namespace

// Every way the shell enters a directory adds it; the lines before it stay as they were. The
// database is put back just before the step that is tried, by a command of /bin/sh.
TEST_F(FinderCurrent, EnteredDirectoryIsAppended) {
    const std::string old = "/one\n/one/bar\n/two\n/two/bar\n/old\n";
    const std::string reset =
        "printf '/one\\n/one/bar\\n/two\\n/two/bar\\n/old\\n' >" + drive_ + "/QDX_DAT\n";
    struct Case {
        const char* made;    // created for the case, below the drive
        const char* before;  // lines run before the database is put back
        const char* step;    // the line that enters a directory
        const char* added;
    } cases[] = {
        {"n1", "", "cd n1", "/n1"},
        {"n2", "", "chdir n2", "/n2"},
        {"n3", "", "cd\\n3", "/n3"},
        {"n4/x", "", "n4/x/", "/n4/x"},  // a line that names a directory
        {"n5", "cd n5\ncd ..\n", "cd -", "/n5"},
        {"n6", "cd n6\nd:\n", "c:", "/n6"},  // back to where the user was on the drive
        {"n7/y", "cd n7/y\n", "cd..", "/n7"},
        {"n8 b", "", "cd n8 b", "/n8 b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        tmp_.mkdir("drive/" + std::string(c.made));
        const auto r = shell(std::string(c.before) + reset + c.step + "\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(db(), old + c.added + "\n");
    }

    // The qdx program then finds it.
    const auto r = qdx("n8 b");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, drive_ + "/n8 b\n");
}

// The file stays one a scan could have written: a last line without a line end gets one, CR LF
// lines and junk are not carried over, and nothing is added twice.
TEST_F(FinderCurrent, AppendKeepsTheFormat) {
    tmp_.mkdir("drive/new");
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"a last line without a line end", "/one\n/old", "/one\n/old\n/new\n"},
        {"CR LF lines and junk", "/one\r\n\nno-slash\n/old\r\n", "/one\n/old\n/new\n"},
        {"held already, as the first line", "/new\n/one\n", "/new\n/one\n"},
        {"held already, with CR LF", "/one\n/new\r\n", "/one\n/new\r\n"},
        {"held already, as the last line without a line end", "/one\n/new", "/one\n/new"},
        {"only a longer name is held", "/news\n/new/x\n", "/news\n/new/x\n/new\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_db(c.before);
        const auto r = shell("cd new\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(db(), c.after);
    }

    // A directory held already leaves the file as it was: not even rewritten.
    put_db("/one\n/new\n");
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat((drive_ + "/QDX_DAT").c_str(), &before), 0);
    shell("cd new\ncd ..\ncd new\n");
    ASSERT_EQ(::stat((drive_ + "/QDX_DAT").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

// An entry held at any offset of a large file is found, also one that a read of the file cuts
// in two (the file is read a mebibyte at a time).
TEST_F(FinderCurrent, HeldEntryIsFoundAtAnyOffset) {
    tmp_.mkdir("drive/new");
    constexpr std::size_t kMiB = 1 << 20;
    for (std::size_t at = kMiB - 7; at <= kMiB + 2; ++at) {
        SCOPED_TRACE(at);
        const std::string text = "/" + std::string(at - 2, 'x') + "\n/new\n";
        put_db(text);
        shell("cd new\n");
        EXPECT_EQ(db(), text);
    }
}

// What is not added: the drive's root, a directory of a drive without a database (a cd makes
// no database), a directory on no drive.
TEST_F(FinderCurrent, NothingIsAddedWhereAScanWouldNotList) {
    put_db("/one\n");
    auto r = shell("cd one\ncd ..\ncd " + tmp_.path() + "\ncd " + drive_ + "/two/barn\n");
    EXPECT_EQ(r.err, "");
    // Drive d (drive/two) has no database of its own; drive c takes the directory.
    EXPECT_FALSE(fs::exists(drive_ + "/two/QDX_DAT"));
    EXPECT_EQ(db(), "/one\n");  // /two/barn lies on drive d, the longer root
    fs::remove(drive_ + "/QDX_DAT");
    r = shell("cd one\n");
    EXPECT_FALSE(fs::exists(drive_ + "/QDX_DAT"));
    EXPECT_FALSE(fs::exists(tmp_.path() + "/cache/kestrune/QDX_DATC"));
}

// A directory below one closed to other users makes the file its owner's alone, as a scan that
// listed it would; a rescan puts the entries back in the scan's order.
TEST_F(FinderCurrent, ClosedDirectoryKeepsTheFilePrivateAndRescanRestoresOrder) {
    tmp_.mkdir("drive/secret/inner");
    ::chmod((drive_ + "/secret").c_str(), 0700);
    const std::string file = put_db("/one\n");
    ::chmod(file.c_str(), 0644);
    shell("cd one/bar\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    shell("cd secret/inner\n");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(db(), "/one\n/one/bar\n/secret/inner\n");

    ::chmod((drive_ + "/secret").c_str(), 0755);
    auto scan = options({"c:"});
    scan.program = QDX_BIN;
    ASSERT_EQ(harness::run_shell("", scan).status, 0);
    const std::string rescanned = db();
    EXPECT_LT(rescanned.find("/secret\n"), rescanned.find("/secret/inner\n")) << rescanned;
    EXPECT_LT(rescanned.find("/one\n"), rescanned.find("/one/bar\n")) << rescanned;
}

// A found directory that is gone is taken out (with what lay below it), said once, and the
// next match is taken, by the built-in, by the -y fallback of cd and by the program.
TEST_F(FinderCurrent, VanishedDirectoryIsRemovedAndTheNextMatchTaken) {
    const std::string full = "/one\n/one/bar\n/one/bar/sub\n/two\n/two/bar\n/two/bar/deep\n/two/barn\n/old\n";
    const std::string gone = "Directory no longer exists: " + drive_ + "/one/bar\n";
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> args;
        std::string here;  // where "cd" then says the shell is
    } cases[] = {
        {"qdx", "qdx bar\ncd\n", {"-q"}, drive_ + "/two/bar"},
        {"cd with -y", "cd bar\ncd\n", {"-q", "-y"}, drive_ + "/two/bar"},
    };
    fs::remove_all(drive_ + "/one/bar");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put_db(full);
        const auto r = shell(c.input, c.args);
        EXPECT_EQ(r.err, gone);
        EXPECT_NE(r.out.find(c.here + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(db(), "/one\n/two\n/two/bar\n/two/bar/deep\n/two/barn\n/old\n");
    }

    put_db(full);
    auto r = qdx("bar");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, drive_ + "/two/bar\n");
    EXPECT_EQ(r.err, gone);
    EXPECT_EQ(r.out.find("one"), std::string::npos);

    // When every exact match is gone, the name is looked up again: its beginning finds barn.
    fs::remove_all(drive_ + "/two/bar");
    put_db(full);
    r = shell("qdx bar\ncd\n");
    EXPECT_EQ(r.err, gone + "Directory no longer exists: " + drive_ + "/two/bar\n");
    EXPECT_NE(r.out.find(drive_ + "/two/barn\n"), std::string::npos) << r.out;
    EXPECT_EQ(db(), "/one\n/two\n/two/barn\n/old\n");

    // A directory swapped for a file counts as gone; one the user may not enter does not.
    tmp_.file("drive/one/bar", "not a directory");
    put_db("/one/bar\n");
    r = qdx("bar");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, gone + "No directory matches: bar\n");
    EXPECT_EQ(db(), "");
}
