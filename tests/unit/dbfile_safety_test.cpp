// The directory database and the alias file on a system shared with other users: what mode
// and owner a rewritten file gets, who may read a database that lists closed directories,
// what a failed write says, what a killed write leaves, and CR LF lines. Through the real
// programs; the cases that need another user's files run only as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;
using harness::RunOptions;
using harness::RunResult;

namespace {

constexpr uid_t kOther = 65534;  // nobody: the other user
constexpr const char kSetpriv[] = "/usr/bin/setpriv";

#define NEED_ROOT() \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user"

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Owner& o) {
    return os << o.uid << ":" << o.gid << " mode " << std::oct << o.mode << std::dec;
}

Owner owner_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {~0u, ~0u, 0};
    return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// A drive of its own, open to every user (so that only what a case closes is closed), with
// a cache folder inside it.
class SharedDrive : public ::testing::Test {
protected:
    void SetUp() override {
        old_mask_ = ::umask(022);
        drive_ = harness::real_path(tmp_.path());
        ::chmod(drive_.c_str(), 0755);
    }
    void TearDown() override { ::umask(old_mask_); }

    std::string put(const std::string& name, const std::string& content, uid_t uid, mode_t mode) {
        const std::string p = tmp_.file(name, content);
        EXPECT_EQ(::chown(p.c_str(), uid, uid), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }

    RunOptions options(const std::string& cache) const {
        RunOptions o;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = cache;
        return o;
    }
    RunResult qdx(const std::vector<std::string>& args, const std::string& cache = "") const {
        RunOptions o = options(cache.empty() ? drive_ + "/cache" : cache);
        o.program = QDX_BIN;
        o.args = args;
        return harness::run_shell("", o);
    }
    // The qdx program run by the other user.
    RunResult qdx_as_other(const std::vector<std::string>& args, const std::string& cache) const {
        RunOptions o = options(cache);
        o.program = kSetpriv;
        o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", QDX_BIN};
        o.args.insert(o.args.end(), args.begin(), args.end());
        return harness::run_shell("", o);
    }
    RunResult shell(const std::string& input) const {
        return harness::run_shell(input, options(drive_ + "/cache"));
    }

    harness::TempDir tmp_;
    std::string drive_;
    mode_t old_mask_ = 0;
};

}  // namespace

// A database someone else planted lends root's rescan neither its mode nor its owner; a file
// of root's own keeps its mode without the set-id and sticky bits. An alias file of another
// user is not written.
TEST_F(SharedDrive, RewrittenFilesTakeNoModeFromOthersAndNoSpecialBits) {
    NEED_ROOT();
    struct Case {
        const char* what;
        uid_t uid;
        mode_t mode;
        bool closed_tree;  // the drive holds a directory closed to others
        Owner want;
    } cases[] = {
        {"planted set-id, world-writable file of another user", kOther, 06777, false, {0, 0, 0644}},
        {"another user's file lends no mode", kOther, 0600, false, {0, 0, 0644}},
        {"root's own file keeps its mode, not its special bits", 0, 06750, false, {0, 0, 0750}},
        {"a listing of closed directories is for root alone", kOther, 0644, true, {0, 0, 0600}},
        {"root's own file, listing closed directories", 0, 0664, true, {0, 0, 0600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(drive_ + "/closed");
        if (c.closed_tree) ::chmod(tmp_.mkdir("closed/inner").c_str(), 0755);
        if (c.closed_tree) ::chmod((drive_ + "/closed").c_str(), 0700);
        const std::string db = put("QDX_DAT", "/old\n", c.uid, c.mode);
        const auto r = qdx({"c:"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(owner_of(db), c.want);
        EXPECT_NE(harness::read_file(db), "/old\n");  // it was rewritten
    }

    // The alias file: root's own keeps its mode without the special bits; another user's is
    // not written at all (root's later "source" would run what that user then puts there), so
    // it stays exactly as it was.
    struct AliasCase {
        const char* what;
        uid_t uid;
        mode_t mode;
        bool written;
        Owner want;
    } alias_cases[] = {
        {"another user's alias file is refused", kOther, 0640, false, {kOther, kOther, 0640}},
        {"a planted set-user-id file is refused", kOther, 04777, false, {kOther, kOther, 04777}},
        {"another user's private alias file is refused", kOther, 0600, false, {kOther, kOther, 0600}},
        {"root's own, with set-id bits", 0, 06755, true, {0, 0, 0755}},
    };
    for (const auto& c : alias_cases) {
        SCOPED_TRACE(c.what);
        const std::string file = put("aliases", "alias old = echo old\n", c.uid, c.mode);
        const auto r = shell("alias ll = ls -l\nalias -w " + file + "\n");
        EXPECT_EQ(r.out.find("1 alias written to file") != std::string::npos, c.written) << r.out;
        EXPECT_EQ(owner_of(file), c.want);
        EXPECT_EQ(harness::read_file(file), c.written ? "alias ll = ls -l\n" : "alias old = echo old\n");
    }
}

// Names found in a directory other users cannot list reach no other user: the scan's file is
// for its owner alone, and another user's lookup falls back to a database of that user's own,
// scanned with that user's rights, in that user's cache folder.
TEST_F(SharedDrive, ClosedDirectoriesStayWithTheUserWhoCouldListThem) {
    NEED_ROOT();
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv to run as another user";
    tmp_.mkdir("open/visible");
    tmp_.mkdir("secret/hidden");
    ::chmod((drive_ + "/open/visible").c_str(), 0755);
    ::chmod((drive_ + "/open").c_str(), 0755);
    ::chmod((drive_ + "/secret").c_str(), 0700);
    ::chmod(drive_.c_str(), 0777);  // the other user could replace root's file, and must not
    const std::string db = drive_ + "/QDX_DAT";

    // Without the closed directory the file is for everyone, as before.
    ::chmod((drive_ + "/secret").c_str(), 0755);
    ASSERT_EQ(qdx({"c:"}).status, 0);
    EXPECT_EQ(owner_of(db).mode, 0644u);
    ::chmod((drive_ + "/secret").c_str(), 0700);
    ASSERT_EQ(qdx({"c:"}).status, 0);
    EXPECT_EQ(owner_of(db).mode, 0600u);
    const std::string root_db = harness::read_file(db);
    ASSERT_NE(root_db.find("/secret/hidden\n"), std::string::npos);

    // Its cache folder lies where no one else could change it (not in the drive anyone may
    // write, where it would not be used).
    const harness::TempDir caches;
    ASSERT_EQ(::chmod(caches.path().c_str(), 0755), 0);
    const std::string cache = caches.mkdir("other-cache");
    ASSERT_EQ(::chown(cache.c_str(), kOther, kOther), 0);
    auto r = qdx_as_other({"hidden", "visible"}, cache);
    EXPECT_EQ(r.status, 1) << r.err;  // "hidden" matches nothing the other user may see
    EXPECT_EQ(r.out, drive_ + "/open/visible\n");
    EXPECT_NE(r.err.find("Scanning drive C"), std::string::npos) << r.err;  // its own scan first
    const std::string own = cache + "/kestrune/QDX_DATC";
    EXPECT_EQ(owner_of(own).uid, kOther);
    EXPECT_EQ(harness::read_file(own).find("/secret/"), std::string::npos);
    EXPECT_EQ(harness::read_file(db), root_db);
    EXPECT_EQ(owner_of(db), (Owner{0, 0, 0600}));

    // Next time the other user's own database answers, without a scan.
    r = qdx_as_other({"visible"}, cache);
    EXPECT_EQ(r.out, drive_ + "/open/visible\n");
    EXPECT_EQ(r.err, "");
}

// A database neither place takes is a failure, said on standard error with the reason, and
// the qdx program's status; "Done." is never shown for it. A directory at both names stops
// even root, on any file system.
TEST_F(SharedDrive, DatabaseThatCannotBeWrittenIsAFailure) {
    tmp_.mkdir("QDX_DAT/keep");
    tmp_.mkdir("a/b");
    const std::string cache_file = tmp_.file("not-a-folder", "x");
    auto r = qdx({"c:"}, cache_file);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("Done."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Not saved."), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "directory database of drive C not written: " + drive_ + "/QDX_DAT: Is a directory; " +
                         cache_file + "/kestrune/QDX_DATC: Not a directory\n");

    // A lookup that had to scan first still prints what it found, and still fails.
    r = qdx({"b"}, cache_file);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, drive_ + "/a/b\n");
    EXPECT_NE(r.err.find("not written"), std::string::npos) << r.err;

    // The shell says so too and goes on.
    RunOptions o = options(cache_file);
    const auto s = harness::run_shell("qdx c:\necho after\n", o);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.out.find("Done."), std::string::npos) << s.out;
    EXPECT_NE(s.err.find("directory database of drive C not written"), std::string::npos) << s.err;
    EXPECT_NE(s.out.find("\nafter\n"), std::string::npos) << s.out;
}

// What a killed write left beside the file goes with the next write of that file, once it is
// old enough that no write still running can own it; nothing else does.
TEST_F(SharedDrive, NextWriteRemovesStaleTemporaryFiles) {
    const auto age = [](const std::string& p, int seconds) {
        const timeval t[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ::utimes(p.c_str(), t);
        return p;
    };
    const std::vector<std::string> stale = {age(tmp_.file(".QDX_DAT.a1B2c3", "/half"), 120),
                                            age(tmp_.file(".aliases.Zz9yX8", "alias half"), 3600)};
    std::vector<std::string> kept = {tmp_.file(".QDX_DAT.fresh1", "/being written"),
                                     age(tmp_.file(".QDX_DAT.toolong7", "not ours"), 120),
                                     age(tmp_.file(".QDX_DAT.a1-2c3", "not ours"), 120),
                                     age(tmp_.file(".OTHER.a1B2c3", "another file's"), 120)};
    tmp_.mkdir(".QDX_DAT.dir123");
    if (::geteuid() == 0) {
        const std::string others = age(tmp_.file(".QDX_DAT.nobody", "another user's"), 120);
        ASSERT_EQ(::chown(others.c_str(), kOther, kOther), 0);
        kept.push_back(others);
    }
    ASSERT_EQ(qdx({"c:"}).status, 0);
    const auto r = shell("alias ll = ls -l\nalias -w aliases\n");
    EXPECT_NE(r.out.find("1 alias written"), std::string::npos) << r.out;
    for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(drive_ + "/.QDX_DAT.dir123"));
}

// A database written with CR LF line ends gives the same paths as one with LF alone.
TEST_F(SharedDrive, CarriageReturnBeforeTheLineEndIsNotPartOfThePath) {
    tmp_.mkdir("a/target");
    tmp_.file("QDX_DAT", "/a\r\n/a/target\r\n");
    auto r = qdx({"target", "a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, drive_ + "/a/target\n" + drive_ + "/a\n");
    // The shell's qdx enters it.
    const auto s = shell("qdx target\ncd\n");
    EXPECT_NE(s.out.find(drive_ + "/a/target\n"), std::string::npos) << s.out;
}
