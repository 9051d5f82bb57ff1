// Which directory databases a lookup believes, on a system shared with other users: only a
// copy of the caller's or root's that no one else may write, never a planted one however new it
// is dated; no line that climbs out of the drive; no file larger than a scan writes. Through the
// real programs; the cases that need another user's files run only as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::RunResult;

namespace {

constexpr uid_t kAttacker = 4242;  // the user who plants files
constexpr uid_t kVictim = 65534;   // nobody: an ordinary user who looks directories up
constexpr const char kSetpriv[] = "/usr/bin/setpriv";

#define NEED_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user"

void own(const std::string& path, uid_t uid, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The lines of a text, sorted: a scan's order is the file system's.
std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t eol = text.find('\n', at);
        out.push_back(text.substr(at, eol - at));
        at = eol == std::string::npos ? text.size() : eol + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Dated far ahead, so that it is the newer of two copies.
void date_ahead(const std::string& path) {
    const timespec t[2] = {{1900000000, 0}, {1900000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// A drive with the directory the user means (real/build) and a decoy of the same name that
// the planted databases lead to (decoy/build), and one outside the drive (evil/build).
class FinderTrust : public ::testing::Test {
protected:
    void SetUp() override {
        old_mask_ = ::umask(022);
        for (const char* d : {"drive/real/build", "drive/decoy/build", "evil/build"}) tmp_.mkdir(d);
        drive_ = harness::real_path(tmp_.path() + "/drive");
        cache_ = tmp_.mkdir("cache");
        for (const std::string& p : {tmp_.path(), drive_}) ::chmod(p.c_str(), 0755);
    }
    void TearDown() override { ::umask(old_mask_); }

    std::string primary() const { return drive_ + "/QDX_DAT"; }
    std::string cached() const { return cache_ + "/kestrune/QDX_DATC"; }
    std::string put(const std::string& path, const std::string& text) const {
        std::string rel = path.substr(tmp_.path().size() + 1);
        return tmp_.file(rel, text);
    }
    RunResult qdx(const std::vector<std::string>& args) const {
        RunOptions o;
        o.program = QDX_BIN;
        o.args = args;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = cache_;
        return harness::run_shell("", o);
    }

    harness::TempDir tmp_;
    std::string drive_, cache_;
    mode_t old_mask_ = 0;
};

}  // namespace

// Beside the user's own database, a copy that is someone else's, or that someone else could
// have written, is never read, even when it is the newer one.
TEST_F(FinderTrust, PlantedCopiesAreNeverRead) {
    NEED_ROOT();
    const std::string mine = "/real\n/real/build\n";
    const std::string planted = "/decoy\n/decoy/build\n";
    struct Case {
        const char* what;
        bool plant_primary;  // else the cache copy is planted and the primary is the user's
        uid_t uid;
        mode_t mode;
        bool second_name;
    } cases[] = {
        {"another user's cache copy", false, kAttacker, 0644, false},
        {"another user's copy in the drive", true, kAttacker, 0644, false},
        {"root's copy that anyone may write", true, 0, 0666, false},
        {"root's copy that the group may write", false, 0, 0664, false},
        {"root's copy with a second name", true, 0, 0644, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(primary().c_str());
        ::unlink((primary() + ".idx").c_str());
        ::unlink((drive_ + "/elsewhere").c_str());
        ::unlink(cached().c_str());
        const std::string bad = put(c.plant_primary ? primary() : cached(), planted);
        const std::string good = put(c.plant_primary ? cached() : primary(), mine);
        own(bad, c.uid, c.mode);
        if (c.second_name) {
            ASSERT_EQ(::link(bad.c_str(), (drive_ + "/elsewhere").c_str()), 0);
        }
        date_ahead(bad);
        const RunResult r = qdx({"build"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, drive_ + "/real/build\n");
        EXPECT_EQ(r.err, "");
    }
}

// The issue as another user meets it: in a folder anyone may write (sticky), an attacker dates
// his database ahead. The user's rescan cannot replace it, writes the user's own cache copy
// and says "Done."; the lookups then read that copy.
TEST_F(FinderTrust, RescanIntoTheCacheBeatsANewerPlantedDatabase) {
    NEED_ROOT();
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    ::chmod(drive_.c_str(), 01777);
    const std::string bad = put(primary(), "/decoy/build\n");
    own(bad, kAttacker, 0644);
    date_ahead(bad);
    own(cache_, kVictim, 0700);
    const auto as_victim = [&](const std::vector<std::string>& args) {
        RunOptions o;
        o.program = kSetpriv;
        o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", QDX_BIN};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = cache_;
        return harness::run_shell("", o);
    };
    RunResult r = as_victim({"c:"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Done."), std::string::npos) << r.out;
    r = as_victim({"build"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sorted_lines(r.out),
              (std::vector<std::string>{drive_ + "/decoy/build", drive_ + "/real/build"}));
    EXPECT_EQ(harness::read_file(bad), "/decoy/build\n");
}

// A line with an empty, "." or ".." component names no directory of the drive: it is no
// entry, in the program and in the shell.
TEST_F(FinderTrust, LinesThatClimbOrRepeatSeparatorsAreNoEntries) {
    put(primary(),
        "/../evil/build\n/real/../../evil/build\n/real/./build\n/real//build\n/real/build/\n/./real\n"
        "/..\n/.\n//\n/real/build\n/real/.hidden\n/real/..x\n");
    tmp_.mkdir("drive/real/.hidden");
    tmp_.mkdir("drive/real/..x");
    struct Case {
        const char* name;
        std::string out;
    } cases[] = {
        {"build", drive_ + "/real/build\n"},
        {".hidden", drive_ + "/real/.hidden\n"},  // a name that begins with a dot is one
        {"..x", drive_ + "/real/..x\n"},
        {"real", ""},  // only "/./real" would say it: no entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = qdx({c.name});
        EXPECT_EQ(r.out, c.out);
    }
    RunOptions o;
    o.cwd = drive_;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
    o.env["XDG_CACHE_HOME"] = cache_;
    const RunResult s = harness::run_shell("qdx build\ncd\n", o);
    EXPECT_NE(s.out.find(drive_ + "/real/build\n"), std::string::npos) << s.out;
    EXPECT_EQ(s.out.find("evil"), std::string::npos) << s.out;
}

// A database larger than any scan writes (a sparse file costs nothing to make) is refused at
// once with a message, and the drive is scanned instead; the scan's file takes its place.
TEST_F(FinderTrust, DatabaseLargerThanAScanWritesIsRefused) {
    const std::string big = put(primary(), "/real/build\n");
    ASSERT_EQ(::truncate(big.c_str(), 3LL << 30), 0);
    RunResult r = qdx({"build"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sorted_lines(r.out),
              (std::vector<std::string>{drive_ + "/decoy/build", drive_ + "/real/build"}));
    EXPECT_EQ(r.err.rfind("directory database of drive C not read: " + big +
                              ": larger than a scan writes (over 1 GiB)\nScanning drive C",
                          0),
              0u)
        << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_LT(st.st_size, 4096);
    r = qdx({"build"});
    EXPECT_EQ(r.err, "");
}

// A directory whose name holds a line feed or a carriage return is never written: not by a
// scan, not when the shell enters it (reached here through links, as a line cannot hold one).
TEST_F(FinderTrust, NamesWithLineEndsAreNeverWritten) {
    const std::vector<std::string> names = {"line\nfeed", "cr\r", "cr\r\nlf", "mid\rdle", "\n"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        tmp_.mkdir("drive/real/" + names[i]);
        ASSERT_EQ(
            ::symlink((drive_ + "/real/" + names[i]).c_str(), (drive_ + "/to" + std::to_string(i)).c_str()),
            0);
    }
    RunResult r = qdx({"c:"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string scanned = "/real\n/real/build\n/decoy\n/decoy/build\n";
    const auto expect_clean = [&](const std::string& db) {
        EXPECT_EQ(db.find('\r'), std::string::npos);
        EXPECT_EQ(db.find("feed"), std::string::npos);
        EXPECT_EQ(db.find("lf"), std::string::npos);
        EXPECT_EQ(db.find("dle"), std::string::npos);
        EXPECT_EQ(db.size(), scanned.size()) << db;
    };
    expect_clean(harness::read_file(primary()));

    std::string input;
    for (std::size_t i = 0; i < names.size(); ++i) input += "cd " + drive_ + "/to" + std::to_string(i) + "\n";
    RunOptions o;
    o.cwd = drive_;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
    o.env["XDG_CACHE_HOME"] = cache_;
    const RunResult s = harness::run_shell(input, o);
    EXPECT_EQ(s.err, "");
    expect_clean(harness::read_file(primary()));
    // And "qdx lf" finds nothing, rather than the directory that "cr\r" would read back as.
    r = qdx({"cr"});
    EXPECT_EQ(r.status, 1);
}
