// The default drive (KESTRUNE_DRIVES unset: the root folder) keeps its database in the cache
// folder and never writes into the root folder; a database an older version left there is read
// while the cache folder has none, and a drive the user names keeps its own place. The programs
// run in a small root folder of their own (chroot), so that "/" is a tree the test made.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;
using harness::RunOptions;
using harness::RunResult;

namespace {

constexpr const char kChroot[] = "/usr/sbin/chroot";

// Copies a program and every library it loads into the root folder, at the same paths.
bool copy_with_libraries(const std::string& program, const std::string& root, const std::string& as) {
    std::error_code ec;
    fs::copy_file(program, root + as, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    std::FILE* p = ::popen(("ldd " + program).c_str(), "r");
    if (!p) return false;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        const std::size_t slash = l.find('/');
        if (slash == std::string::npos) continue;
        const std::string lib = l.substr(slash, l.find_first_of(" \n", slash) - slash);
        fs::create_directories(root + fs::path(lib).parent_path().string(), ec);
        fs::copy_file(lib, root + lib, fs::copy_options::skip_existing, ec);
    }
    return ::pclose(p) == 0;
}

class DefaultDrive : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || ::access(kChroot, X_OK) != 0) GTEST_SKIP() << "needs root and chroot";
        root_ = tmp_.path();
        ::chmod(root_.c_str(), 0755);
        ASSERT_TRUE(copy_with_libraries(QDX_BIN, root_, "/qdx"));
        ASSERT_TRUE(copy_with_libraries(KESTRUNE_BIN, root_, "/kestrune"));
        for (const char* d : {"real/build", "oldonly", "newdir", "proc"}) tmp_.mkdir(d);
        // Sanitizer runtimes read /proc; the scan does not enter it.
        proc_ = ::mount("proc", (root_ + "/proc").c_str(), "proc", 0, nullptr) == 0;
    }
    void TearDown() override {
        if (proc_) ::umount2((root_ + "/proc").c_str(), MNT_DETACH);
    }
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "", const std::string& drives = "") const {
        RunOptions o;
        o.program = kChroot;
        o.args = {root_, program};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.cwd = root_;
        o.env["XDG_CACHE_HOME"] = "/cache";
        if (!drives.empty()) o.env["KESTRUNE_DRIVES"] = drives;
        return harness::run_shell(input, o);
    }
    RunResult qdx(const std::vector<std::string>& args, const std::string& drives = "") const {
        return run("/qdx", args, "", drives);
    }
    std::string in_root(const std::string& name) const { return root_ + "/" + name; }
    std::string cached() const { return root_ + "/cache/kestrune/QDX_DATC"; }

    harness::TempDir tmp_;
    std::string root_;
    bool proc_ = false;
};

}  // namespace

TEST_F(DefaultDrive, ItsDatabaseGoesToTheCacheFolderNeverToTheRoot) {
    RunResult r = qdx({"build"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/real/build\n");
    EXPECT_NE(r.err.find("Scanning drive C"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(in_root("QDX_DAT")));
    EXPECT_FALSE(fs::exists(in_root("QDX_DAT.idx")));
    EXPECT_NE(harness::read_file(cached()).find("/real/build\n"), std::string::npos);

    // A rescan, and the shell's additions, go there too.
    r = qdx({"c:"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run("/kestrune", {"-q"}, "cd /newdir\n");
    EXPECT_EQ(r.err, "");
    EXPECT_NE(harness::read_file(cached()).find("/newdir\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(in_root("QDX_DAT")));
}

TEST_F(DefaultDrive, AnOldDatabaseInTheRootIsReadUntilTheCacheHasOne) {
    const std::string old_text = "/real\n/real/build\n/oldonly\n";
    const std::string old_db = tmp_.file("QDX_DAT", old_text);
    ::chmod(old_db.c_str(), 0644);
    RunResult r = qdx({"oldonly"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "/oldonly\n");
    EXPECT_EQ(r.err, "");  // read, not scanned

    // The shell's addition writes the cache copy: the old file's lines and the new one.
    r = run("/kestrune", {"-q"}, "cd /newdir\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(harness::read_file(cached()), old_text + "/newdir\n");
    EXPECT_EQ(harness::read_file(old_db), old_text);

    // From then on the cache copy is the one read, whatever the old file says.
    tmp_.file("QDX_DAT", "/decoy\n/decoy/build\n");
    r = qdx({"build"});
    EXPECT_EQ(r.out, "/real/build\n");
}

// The old file counts only as any database does: another user's is not read.
TEST_F(DefaultDrive, AnOldDatabaseOfAnotherUserIsNotRead) {
    const std::string planted = tmp_.file("QDX_DAT", "/decoy\n/decoy/build\n");
    ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
    const RunResult r = qdx({"build"});
    EXPECT_EQ(r.out, "/real/build\n");
    EXPECT_NE(r.err.find("Scanning drive C"), std::string::npos) << r.err;
    EXPECT_EQ(harness::read_file(planted), "/decoy\n/decoy/build\n");
}

// A drive the user names keeps its database in its own folder, the root folder too.
TEST_F(DefaultDrive, ANamedDriveKeepsItsPlace) {
    const RunResult r = qdx({"c:"}, "c=/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(harness::read_file(in_root("QDX_DAT")).find("/real/build\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(cached()));
}

// The cache folder is the shell's own, read and written unasked: one that another user owns or
// may change (HOME or XDG_CACHE_HOME in that user's folder, with sudo -E) is not used, or that
// user's link there would have the database written wherever they chose.
TEST_F(DefaultDrive, ACacheFolderThatSomeoneElseCouldChangeIsNotUsed) {
    struct Case {
        const char* what;
        bool link;    // /cache/kestrune is the other user's link to /target
        mode_t mode;  // of /cache
        const char* reason;
    } cases[] = {
        {"another user's link", true, 0755, "lies in folder '/cache', which belongs to another user"},
        {"a folder anyone may write", false, 0777, "lies in folder '/cache', which can be written by anyone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(in_root("cache"));
        fs::remove_all(in_root("target"));
        const std::string cache = tmp_.mkdir("cache");
        const std::string target = tmp_.mkdir("target");
        ASSERT_EQ(::chmod(cache.c_str(), c.mode), 0);
        if (c.link) {
            ASSERT_EQ(::chown(cache.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::symlink("/target", (cache + "/kestrune").c_str()), 0);
            ASSERT_EQ(::lchown((cache + "/kestrune").c_str(), 65534, 65534), 0);
        }
        const RunResult r = qdx({"build"});
        EXPECT_EQ(r.out, "/real/build\n");  // scanned, though not saved
        EXPECT_NE(r.err.find("/cache/kestrune/QDX_DATC: " + std::string(c.reason)), std::string::npos)
            << r.err;
        EXPECT_TRUE(fs::is_empty(target));
        EXPECT_FALSE(fs::exists(in_root("cache/kestrune/QDX_DATC")));
    }
}
