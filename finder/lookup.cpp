#include "finder/lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/drives.h"
#include "base/unicode.h"
#include "base/util.h"
#include "finder/dbindex.h"

namespace {

inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

std::string_view last_component(std::string_view entry) {
    // Components are short: a plain backward loop beats a library call here.
    for (std::size_t i = entry.size(); i-- > 0;)
        if (entry[i] == '/') return entry.substr(i + 1);
    return entry;
}

DirMatcher::DirMatcher(std::string_view name) : name_(name), folded_(unicode::fold(name)) {}

std::size_t DirMatcher::best_folded_length() const {
    return unicode::fold(std::string_view(name_).substr(0, best_len_)).size();
}

void DirMatcher::reset() {
    exact_.clear();
    best_.clear();
    best_len_ = 0;
}

// One pass does the work of every shortening pass: the pass for length n finds exactly the
// entries whose common beginning with the name is at least n long, so the first pass that
// finds anything is the one for the longest common beginning over all entries.
void DirMatcher::feed(std::string_view entry) {
    if (folded_.empty()) return;
    const std::string_view comp = last_component(entry);
    // An ASCII character folds to its lower case alone: most components are ruled out by
    // their first byte.
    if (comp.empty() || (static_cast<unsigned char>(comp[0]) < 0x80 && lower_ascii(comp[0]) != folded_[0]))
        return;
    // The longest beginning of the name that folds like a beginning of the component.
    const unicode::CommonBeginning common = unicode::common_folded_beginning(name_, comp);
    const std::size_t len = common.a;
    if (len == 0) return;
    if (len == name_.size() && common.b == comp.size()) {
        exact_.add(entry);
        return;
    }
    if (!exact_.empty() || len < best_len_) return;
    if (len > best_len_) {
        best_len_ = len;
        best_.clear();
    }
    best_.add(entry);
}

namespace {

void append(DirList& to, const DirList& from) {
    for (std::size_t i = 0; i < from.size(); ++i) to.add(from[i]);
}

// The ASCII bytes a last component that can match begins with: those that fold to the first
// byte of the name's fold, when that is ASCII. A component that begins with any other byte
// from 0x80 up can match as well (a precomposed "É" folds to "e" and a mark).
std::string first_bytes(std::string_view folded) {
    std::string firsts;
    if (!folded.empty() && static_cast<unsigned char>(folded[0]) < 0x80) {
        firsts += folded[0];
        if (folded[0] >= 'a' && folded[0] <= 'z') firsts += static_cast<char>(folded[0] - ('a' - 'A'));
    }
    return firsts;
}

}  // namespace

void DirMatcher::merge(DirMatcher& later) {
    if (!later.exact_.empty()) {
        append(exact_, later.exact_);
        return;
    }
    if (!exact_.empty() || later.best_len_ < best_len_ || later.best_.empty()) return;
    if (later.best_len_ > best_len_) {
        best_ = std::move(later.best_);
        best_len_ = later.best_len_;
        return;
    }
    append(best_, later.best_);
}

bool match_db_fd(int fd, std::string_view name, DirList& matches, std::size_t slice_min) {
    matches.clear();
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (name.empty()) return true;  // an empty name matches nothing
    DirMatcher first(name);
    const std::string firsts = first_bytes(unicode::fold(name));
    const std::size_t size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t n = std::clamp<std::size_t>(size / std::max<std::size_t>(slice_min, 1), 1,
                                                  std::min(cores, kLookupThreadsMax));
    struct Slice {
        DirMatcher m;
        bool ok = true;
    };
    std::vector<Slice> slices;
    slices.reserve(n);
    slices.push_back({std::move(first), true});
    for (std::size_t i = 1; i < n; ++i) slices.push_back({DirMatcher(name), true});
    const auto run = [&](std::size_t i) {
        auto buf = std::make_unique_for_overwrite<char[]>(kLookupChunk);
        const off_t from = static_cast<off_t>(size / n * i);
        // The last slice reads on to the end, should the file have grown meanwhile.
        const off_t to =
            i + 1 == n ? std::numeric_limits<off_t>::max() : static_cast<off_t>(size / n * (i + 1));
        DirMatcher& m = slices[i].m;
        slices[i].ok = for_each_entry_in(fd, from, to, firsts, true, buf.get(), kLookupChunk,
                                         [&m](std::string_view e) { m.feed(e); });
    };
    std::vector<std::thread> threads;
    threads.reserve(n - 1);
    std::size_t started = 1;
    try {
        for (; started < n; ++started) threads.emplace_back(run, started);
    } catch (const std::system_error&) {
        // No more threads: the calling one does the rest.
    }
    run(0);
    for (std::size_t i = started; i < n; ++i) run(i);
    for (auto& t : threads) t.join();
    for (std::size_t i = 1; i < n; ++i) slices[0].m.merge(slices[i].m);
    for (const Slice& s : slices)
        if (!s.ok) return false;
    matches = slices[0].m.take();
    return true;
}

DirList match_dirs(const DirList& list, std::string_view name) {
    DirMatcher m(name);
    for (std::size_t i = 0; i < list.size(); ++i) m.feed(list[i]);
    return m.take();
}

bool lookup_dirs(const Drives& drives, std::string_view name, DirList& matches, std::FILE* scan_out,
                 ScanStatus* scan) {
    matches.clear();
    if (scan) *scan = ScanStatus::Done;
    const char drive = drives.current();
    const Drive* d = drive ? drives.find(drive) : nullptr;
    if (!d) return false;
    DriveDb db(*d);
    std::string refused;
    const DbCopy copy = db.open_read(&refused);
    if (!copy.ok() && !refused.empty())
        err_printf("directory database of drive %c not read: %s\n", d->letter, refused.c_str());
    // Through the index when it can be trusted, else over every line.
    const bool read = copy.ok() && (match_db_index(copy.fd.get(), copy.place->dir, copy.place->name, name,
                                                   matches) == IndexLookup::Done ||
                                    match_db_fd(copy.fd.get(), name, matches));
    if (!read) {
        // Nothing usable was read: scan, and look up in the fresh list.
        DirMatcher m(name);
        DirList scanned;
        const ScanStatus status = scan_drive(db, scanned, scan_out);
        if (scan) *scan = status;
        if (status == ScanStatus::NoDrive) return false;
        for (std::size_t i = 0; i < scanned.size(); ++i) m.feed(scanned[i]);
        matches = m.take();
    }
    return true;
}

void say_no_drive(const Drives& drives, char letter) {
    const char shown = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    const Drive* d = drives.find(letter);
    if (!d) {
        if (std::isgraph(static_cast<unsigned char>(shown)))
            err_printf("Drive %c: is not defined\n", shown);
        else
            err_printf("Drive %s: is not defined\n", visible(std::string_view(&letter, 1)).c_str());
        return;
    }
    const int fd = ::open(d->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string why = fd < 0 ? std::string(": ") + std::strerror(errno) : std::string();
    if (fd >= 0) ::close(fd);
    err_printf("Drive %c: cannot be read: %s%s\n", d->letter, visible(d->root).c_str(), why.c_str());
}

void say_no_match(std::string_view name) { err_printf("No directory matches: %s\n", visible(name).c_str()); }

void say_off_drives() {
    err_printf("The current directory lies on no drive: %s\n", visible(get_cwd()).c_str());
}
