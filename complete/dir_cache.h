// The entries the last directory read kept for the next Tab, so that pressing Tab again in a
// huge directory that has not changed filters a list in memory instead of reading it again.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class EntryKind : std::uint8_t { file, dir, link };  // a link's target is looked at each time

class DirCache {
public:
    // Above this many bytes of names and index the read is not kept: memory stays bounded.
    static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

    // The kept entries can answer a read of the directory `st` describes (as it stands now)
    // for names matching the fold `folded` (unicode::fold), directories only or not: the kept
    // ones are every name whose fold begins with the kept read's, so they hold every match of
    // a fold that begins with it.
    bool answers(const struct stat& st, std::string_view folded, bool dirs_only) const;

    // A fresh read starts: forget the old one and keep what `add` is given under this key.
    void begin(const struct stat& st, std::string_view folded, bool dirs_only);
    // False when the read outgrew kMaxBytes or memory ran out; the cache is then dropped.
    bool add(std::string_view name, EntryKind kind);
    // The read finished: the cache may answer from now on.
    void commit() {
        valid_ = building_;
        building_ = false;
    }
    void clear();

    std::size_t size() const { return kinds_.size(); }
    std::string_view name(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(names_).substr(from, ends_[i] - from);
    }
    EntryKind kind(std::size_t i) const { return kinds_[i]; }

private:
    bool valid_ = false;
    bool building_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    struct timespec mtime_ {};
    struct timespec ctime_ {};
    std::string prefix_;  // folded
    bool dirs_only_ = false;
    std::string names_;  // every name, one after another
    std::vector<std::uint32_t> ends_;
    std::vector<EntryKind> kinds_;
};

// A read of the directory open on `fd` (with `st` its status) may be kept: it lives on a local
// file system that keeps modification times, and it was last modified well before `read_start`.
// A directory changed within the clock's granularity of the read could change again without
// its time changing, so only an older one is trusted.
bool trusted_for_cache(int fd, const struct stat& st, const struct timespec& read_start);

// The cache would answer a Tab for `name` in `path` now (for tests and benchmarks).
bool cache_answers(const DirCache& cache, const std::string& path, std::string_view name, bool dirs_only);
