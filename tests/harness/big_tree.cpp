/*
 * Keeps one fixed tree of folders in the test work directory between runs and lends it to a single
 * holder under an exclusive flock. The constructor takes the lock before it looks at the tree,
 * rebuilds it only when a leaf is missing or altered, and then strips foreign top-level entries.
 * The destructor strips them again before it closes the descriptor that holds the lock.
 */
#include "tests/harness/big_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/harness/run_shell.h"

namespace harness {

namespace fs = std::filesystem;

namespace {

std::string top_name(int a) { return "d" + std::to_string(a); }

bool is_top_folder(const std::string& name) {
    for (int a = 0; a < BigTree::kFanOut; ++a)
        if (name == top_name(a)) return true;
    return false;
}

// Every folder of the tree is there, the last ones with no folders in them.
bool whole(const std::string& root) {
    struct stat st {};
    for (int a = 0; a < BigTree::kFanOut; ++a)
        for (int b = 0; b < BigTree::kFanOut; ++b)
            for (int c = 0; c < BigTree::kFanOut; ++c) {
                const std::string leaf =
                    root + "/" + top_name(a) + "/e" + std::to_string(b) + "/f" + std::to_string(c);
                // A link count of 2 is the folder's own name and its "."; a subfolder's ".." would
                // add one.
                if (::lstat(leaf.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_nlink != 2) return false;
            }
    return true;
}

void make(const std::string& root) {
    std::error_code ec;
    fs::remove_all(root, ec);  // what is left of a tree cut short
    for (int a = 0; a < BigTree::kFanOut; ++a)
        for (int b = 0; b < BigTree::kFanOut; ++b)
            for (int c = 0; c < BigTree::kFanOut; ++c)
                fs::create_directories(
                    root + "/" + top_name(a) + "/e" + std::to_string(b) + "/f" + std::to_string(c), ec);
}

}  // namespace

BigTree::BigTree() {
    const std::string base = std::string(KES_TEST_WORK_DIR) + "/big-tree";
    // The lock file lies beside the tree, so neither make() nor clean() removes it.
    lock_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
        std::perror("harness: the big tree's lock");
        std::abort();
    }
    if (!whole(base)) make(base);
    path_ = real_path(base);
    clean();
}

BigTree::~BigTree() {
    clean();
    ::close(lock_);  // the lock goes with it
}

void BigTree::clean() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path_, ec)) {
        // is_directory() follows links, so without the symlink test a link named d3 that points to
        // a folder would be kept.
        if (e.is_directory(ec) && !e.is_symlink(ec) && is_top_folder(e.path().filename().string())) continue;
        fs::remove_all(e.path(), ec);
    }
}

}  // namespace harness
