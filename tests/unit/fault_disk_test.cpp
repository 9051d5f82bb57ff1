// A full disk under "alias -w" and the directory database: the old file stays whole, nothing
// half-written is left beside it, and the shell says so where it should and goes on.
// Needs root to mount a small tmpfs; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::TempDir;

namespace {

// A 64 KiB tmpfs, filled to the last block; always unmounted.
class FullDisk {
public:
    FullDisk() {
        if (::geteuid() != 0) return;
        root_ = std::filesystem::canonical(dir_.path()).string() + "/disk";
        std::filesystem::create_directory(root_);
        mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~FullDisk() {
        if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool ready() const { return mounted_; }
    const std::string& root() const { return root_; }
    std::string put(const std::string& name, const std::string& content) const {
        const std::string p = root_ + "/" + name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Takes every free block, so the next write of any size fails.
    void fill() const {
        std::ofstream out(root_ + "/filler", std::ios::binary);
        const std::string block(4096, 'z');
        for (int i = 0; i < 64 && out; ++i) out << block << std::flush;
    }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(root_)) n.insert(e.path().filename());
        return n;
    }

private:
    TempDir dir_;
    std::string root_;
    bool mounted_ = false;
};

#define NEED_FULL_DISK(disk)                                                   \
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs"; \
    if (!(disk).ready()) GTEST_SKIP() << "cannot mount a tmpfs here"

}  // namespace

TEST(FaultDisk, AliasFileOnAFullDisk) {
    FullDisk disk;
    NEED_FULL_DISK(disk);
    const std::string old = "alias old = echo old\n";
    const std::string file = disk.put("aliases", old);
    disk.fill();
    const auto before = disk.names();
    RunOptions o;
    o.cwd = disk.root();
    // Longer than what any half block could take.
    const auto r = harness::run_shell("alias ll = ls -l\nalias big = echo " + std::string(900, 'y') +
                                          "\nalias -w aliases\nalias -w " + file + "\necho after\n",
                                      o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("error writing aliases to file 'aliases'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("error writing aliases to file '" + file + "'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("written to file"), std::string::npos) << r.out;  // never claims success
    EXPECT_NE(r.out.find("\nafter\n"), std::string::npos);
    EXPECT_EQ(harness::read_file(file), old);
    EXPECT_EQ(disk.names(), before);  // no temporary file left behind
}

TEST(FaultDisk, DatabaseWriteOnAFullDisk) {
    FullDisk disk;
    NEED_FULL_DISK(disk);
    const std::string old = "/old\n/old/entry\n";
    const std::string db = disk.put("QDX_DAT", old);
    std::filesystem::create_directories(disk.root() + "/a/b");
    std::filesystem::create_directories(disk.root() + "/cache");
    disk.fill();
    const auto before = disk.names();
    RunOptions o;
    o.cwd = disk.root();
    o.env["KESTRUNE_DRIVES"] = "c=" + disk.root();
    // The fallback place is on the full disk too, so both writes fail.
    o.env["XDG_CACHE_HOME"] = disk.root() + "/cache";
    const auto r = harness::run_shell("qdx c:\necho after\nqdx entry\n", o);
    EXPECT_EQ(r.status, 0) << r.err;
    // Never "Done." with nothing written: the failure is shown, with each place's error.
    EXPECT_EQ(r.out.find("Done."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Not saved."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("directory database of drive C not written: " + db + ": No space left on device; "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("\nafter\n"), std::string::npos) << r.out;
    EXPECT_EQ(harness::read_file(db), old);
    EXPECT_EQ(disk.names(), before);
    // Nothing half-written in the fallback folder either.
    for (const auto& e : std::filesystem::recursive_directory_iterator(disk.root() + "/cache"))
        EXPECT_FALSE(e.is_regular_file()) << "left behind: " << e.path();

    // The qdx program takes the same care.
    RunOptions q = o;
    q.program = QDX_BIN;
    q.args = {"c:"};
    const auto rq = harness::run_shell("", q);
    EXPECT_EQ(rq.status, 2) << rq.err;
    EXPECT_NE(rq.err.find("No space left on device"), std::string::npos) << rq.err;
    EXPECT_EQ(harness::read_file(db), old);
    EXPECT_EQ(disk.names(), before);
}
