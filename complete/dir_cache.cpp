#include "complete/dir_cache.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <new>

#include "base/unicode.h"
#include "base/util.h"

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Closes a descriptor however the caller leaves.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// File systems whose directory modification time changes with every entry added, removed or
// renamed. Others (proc, sysfs, network and FUSE file systems) can list something new under an
// unchanged time, or cache attributes apart from the listing, so they are read every time.
constexpr std::array<unsigned long, 11> kTrustedFs = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // f2fs
    0x794C7630,  // overlayfs
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
    0x858458F6,  // ramfs
};

}  // namespace

bool DirCache::answers(const struct stat& st, std::string_view folded, bool dirs_only) const {
    return valid_ && st.st_dev == dev_ && st.st_ino == ino_ && same_time(st.st_mtim, mtime_) &&
           same_time(st.st_ctim, ctime_) && (dirs_only || !dirs_only_) && folded.starts_with(prefix_);
}

void DirCache::begin(const struct stat& st, std::string_view folded, bool dirs_only) {
    clear();
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtime_ = st.st_mtim;
    // A tool that restores a directory's time after changing it (tar, rsync) still moves the
    // change time.
    ctime_ = st.st_ctim;
    dirs_only_ = dirs_only;
    try {
        prefix_ = folded;
    } catch (const std::bad_alloc&) {
        return;
    }
    building_ = true;
}

bool DirCache::add(std::string_view name, EntryKind kind) {
    if (!building_) return false;
    const std::size_t bytes = names_.size() + name.size() + (kinds_.size() + 1) * (sizeof(std::uint32_t) + 1);
    if (bytes > kMaxBytes) {
        clear();
        return false;
    }
    try {
        names_.append(name);
        ends_.push_back(static_cast<std::uint32_t>(names_.size()));
        kinds_.push_back(kind);
    } catch (const std::bad_alloc&) {
        // The cache only saves time: without memory for it the read goes on without it.
        clear();
        return false;
    }
    return true;
}

void DirCache::clear() {
    valid_ = building_ = false;
    // Give the memory back: an empty cache should cost nothing.
    std::string().swap(names_);
    std::vector<std::uint32_t>().swap(ends_);
    std::vector<EntryKind>().swap(kinds_);
    prefix_.clear();
}

bool trusted_for_cache(int fd, const struct stat& st, const struct timespec& read_start) {
    // Two seconds covers file systems that keep times to the second or the two seconds.
    constexpr long long kRacyNs = 2'000'000'000LL;
    const long long start = static_cast<long long>(read_start.tv_sec) * 1'000'000'000LL + read_start.tv_nsec;
    const long long mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    if (start - mtime < kRacyNs) return false;  // also a time in the future
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
    for (unsigned long t : kTrustedFs)
        if (t == type) return true;
    return false;
}

bool cache_answers(const DirCache& cache, const std::string& path, std::string_view name, bool dirs_only) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    FdCloser closer{fd};
    struct stat st {};
    return ::fstat(fd, &st) == 0 && cache.answers(st, unicode::fold(name), dirs_only);
}
