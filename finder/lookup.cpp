#include "finder/lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/drives.h"
#include "base/util.h"

namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

std::string_view last_component(std::string_view entry) {
    // Components are short: a plain backward loop beats a library call here.
    for (std::size_t i = entry.size(); i-- > 0;)
        if (entry[i] == '/') return entry.substr(i + 1);
    return entry;
}

DirMatcher::DirMatcher(std::string_view name) : folded_(name) {
    for (char& c : folded_) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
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
    if (comp.empty() || fold(static_cast<unsigned char>(comp[0])) != static_cast<unsigned char>(folded_[0]))
        return;
    const std::size_t n = comp.size() < folded_.size() ? comp.size() : folded_.size();
    std::size_t len = 1;
    while (len < n && fold(static_cast<unsigned char>(comp[len])) == static_cast<unsigned char>(folded_[len]))
        ++len;
    if (len == folded_.size() && comp.size() == folded_.size()) {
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
    DirMatcher m(name);
    // Only entries whose last component begins with the name's first letter can match.
    std::string firsts;
    if (!name.empty()) {
        firsts += name[0];
        const char other = static_cast<char>(name[0] ^ 0x20);
        if (fold(static_cast<unsigned char>(other)) == fold(static_cast<unsigned char>(name[0])) && other != name[0])
            firsts += other;
    }
    if (!readDbEntries(*d, [&m](std::string_view e) { m.feed(e); }, firsts)) {
        m.reset();   // nothing usable was read: scan, and look up in the fresh list
        DirList scanned;
        const ScanStatus status = buildDirList(drives, drive, scanned, scan_out);
        if (scan) *scan = status;
        if (status == ScanStatus::NoDrive) return false;
        for (std::size_t i = 0; i < scanned.size(); ++i) m.feed(scanned[i]);
    }
    matches = m.take();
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
