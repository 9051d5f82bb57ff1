// The qdx program's scan stays inside its tree: symbolic links to directories are never
// followed, not even a directory swapped for one while scans run, and a deep tree is listed
// whole under a small descriptor limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::TempDir;
namespace fs = std::filesystem;

namespace {

// Rebuilds the database of the drive at `root` with the real program; its file's content.
std::string scan(const std::string& root, const std::string& cache) {
    RunOptions o;
    o.program = QDX_BIN;
    o.args = {"t:"};
    o.cwd = root;
    o.env["KESTRUNE_DRIVES"] = "t=" + root;
    o.env["XDG_CACHE_HOME"] = cache;
    const auto r = harness::run_shell("", o);
    EXPECT_EQ(r.status, 0) << r.err;
    return harness::read_file(root + "/QDX_DAT");
}

// Every directory below `root` as the scan should list it: depth first, listing order.
std::string expected_listing(const std::string& root) {
    std::string out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory() && !it->is_symlink()) out += it->path().string().substr(root.size()) + "\n";
    return out;
}

}  // namespace

TEST(ScanLinks, ALinkToADirectoryIsNeverFollowed) {
    TempDir tmp;
    const std::string base = harness::real_path(tmp.path());
    tmp.mkdir("secret/hidden");
    tmp.mkdir("tree/real/sub");
    const std::string tree = base + "/tree";
    fs::create_directory_symlink(base + "/secret", tree + "/out");   // outside the tree
    fs::create_directory_symlink(tree, tree + "/real/loop");         // back to its root
    fs::create_directory_symlink("../real", tree + "/real/sub/up");  // relative, inside
    EXPECT_EQ(scan(tree, base + "/cache"), "/real\n/real/sub\n");
}

// Another user swaps a directory of the tree with a link to a directory the scan must not
// show, over and over, while the tree is scanned: no scan may list a name from behind the link.
TEST(ScanLinks, ADirectorySwappedForALinkWhileScanningLeadsNowhere) {
    TempDir tmp;
    const std::string base = harness::real_path(tmp.path());
    const std::string tree = base + "/tree";
    constexpr int kKids = 100;
    for (int i = 0; i < kKids; ++i) {
        const std::string kid = "d" + std::to_string(i);
        tmp.mkdir("tree/x/" + kid + "/inner");
        tmp.mkdir("secret/" + kid + "/leaked");
    }
    fs::create_directory_symlink(base + "/secret", tree + "/l");
    const std::string x = tree + "/x", l = tree + "/l";

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    constexpr int kScans = 150;
    int leaked = 0;
    std::string leak;
    for (int i = 0; i < kScans; ++i) {
        const std::string db = scan(tree, base + "/cache");
        if (db.find("leaked") != std::string::npos) {
            ++leaked;
            if (leak.empty()) leak = db;
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), kScans);
    EXPECT_EQ(leaked, 0) << "of " << kScans << " scans; the first:\n" << leak.substr(0, 2000);
}

// A tree deeper than the descriptors the process may open, with subdirectories waiting at
// every level, comes out whole and in order.
TEST(ScanLinks, ADeepTreeUnderASmallDescriptorLimitIsListedWhole) {
    TempDir tmp;
    const std::string base = harness::real_path(tmp.path());
    std::string path = "tree";
    for (int level = 0; level < 150; ++level) {
        for (const char* side : {"a", "b", "c"}) tmp.mkdir(path + "/" + side + "/leaf");
        path += "/b";
    }
    const std::string tree = base + "/tree";
    const std::string want = expected_listing(tree);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = 100;  // inherited by the program; this process needs only a few
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::string db = scan(tree, base + "/cache");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(db, want);
}
