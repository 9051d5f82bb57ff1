#include "finder/dirdb.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/drives.h"
#include "base/fd.h"
#include "base/globals.h"
#include "base/interrupt.h"
#include "base/io.h"
#include "base/util.h"
#include "finder/dbindex.h"
#include "finder/scan.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 20;  // bytes of a database file read at once

char drive_letter(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

}  // namespace

namespace {

// True when every component of a text that begins with "/" names something: none empty, "."
// or "..". A line such as "/../../tmp/x" names no directory of the drive.
bool components_name_dirs(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const void* slash = i + 1 < n ? std::memchr(p + i + 1, '/', n - i - 1) : nullptr;
        const std::size_t next = slash ? static_cast<std::size_t>(static_cast<const char*>(slash) - p) : n;
        const std::size_t len = next - i - 1;
        if (len == 0 || (p[i + 1] == '.' && (len == 1 || (len == 2 && p[i + 2] == '.')))) return false;
        i = next;
    }
    return true;
}

// What every line handed on as an entry must be, past the tests its reader made already: no
// carriage return at its end (it would be taken for part of a CR LF line end), no NUL (unless
// the chunk is known to hold none), every component a name.
bool entry_body_ok(std::string_view text, bool nul_free) {
    return text.back() != '\r' && (nul_free || std::memchr(text.data(), '\0', text.size()) == nullptr) &&
           components_name_dirs(text);
}

}  // namespace

bool valid_entry(std::string_view line) {
    return line.size() > 1 && line.size() <= kDbEntryMax && line[0] == '/' &&
           std::memchr(line.data(), '\n', line.size()) == nullptr && entry_body_ok(line, false);
}

bool storable_entry(std::string_view entry) {
    return valid_entry(entry) && std::memchr(entry.data(), '\r', entry.size()) == nullptr;
}

void DirList::reserve(std::size_t extra) {
    if (used_ + extra <= cap_) return;
    const std::size_t cap = std::max({cap_ * 2, used_ + extra, std::size_t{4096}});
    auto grown = std::make_unique_for_overwrite<char[]>(cap);
    if (used_ != 0) std::memcpy(grown.get(), buf_.get(), used_);
    buf_ = std::move(grown);
    cap_ = cap;
}

void DirList::add(std::string_view entry) {
    if (entry.size() <= 1 || entry.back() == '\r' || entry.find('\n') != std::string_view::npos) return;
    reserve(entry.size() + 1);
    starts_.push_back(used_);
    std::memcpy(buf_.get() + used_, entry.data(), entry.size());
    used_ += entry.size();
    buf_[used_++] = '\n';
}

void DirList::clear() {
    buf_.reset();
    used_ = cap_ = 0;
    starts_.clear();
    starts_.shrink_to_fit();
    closed_ = false;
}

void DirList::parse(std::string_view text) {
    clear();
    for_each_entry(text, [this](std::string_view e) { add(e); });
}

bool DirList::read_fd(int fd) {
    clear();
    if (for_each_entry_fd(fd, [this](std::string_view e) { add(e); })) return true;
    clear();
    return false;
}

namespace {

#ifdef __SSE2__
// Bit k set when p[k] equals c, for 64 bytes.
inline std::uint64_t bytes_equal64(const char* p, char c) {
    const __m128i want = _mm_set1_epi8(c);
    std::uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        m |=
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))))
            << (16 * k);
    }
    return m;
}
#endif

// Hands on every valid complete line of b[0, n) whose last component begins with one of the
// bytes of `firsts` (any, when empty), and returns the bytes the lines took (up to just after
// the last line end). `skip_first` drops the first line: the tail of an overlong one.
std::size_t each_complete_line(const char* b, std::size_t n, bool skip_first, std::string_view firsts,
                               const EntryFn& entry) {
    // Most files hold no NUL at all; then no line needs its own test for one.
    const bool nul_free = std::memchr(b, '\0', n) == nullptr;
    const bool filtered = !firsts.empty();
    std::size_t start = 0;                       // of the current line
    std::size_t slash = std::string_view::npos;  // the last "/" seen, if in the current line
    auto line = [&](std::size_t end) {
        const std::size_t next = end + 1;
        if (end > start && b[end - 1] == '\r') --end;  // a CR LF line end
        const std::string_view text(b + start, end - start);
        const bool has_slash = slash != std::string_view::npos && slash >= start && slash < end;
        const std::size_t comp = has_slash ? slash + 1 : end;
        start = next;
        if (skip_first) {
            skip_first = false;
            return;
        }
        if (!has_slash || text.size() <= 1 || text.size() > kDbEntryMax || text[0] != '/') return;
        if (filtered && (comp == end || firsts.find(b[comp]) == std::string_view::npos)) return;
        if (entry_body_ok(text, nul_free)) entry(text);
    };
    std::size_t i = 0;  // where the search goes on
#ifdef __SSE2__
    // Lines are short: finding their ends and separators 64 bytes at a time beats a library
    // call per line.
    for (; i + 64 <= n; i += 64) {
        const std::uint64_t slashes = bytes_equal64(b + i, '/');
        for (std::uint64_t m = bytes_equal64(b + i, '\n'); m != 0; m &= m - 1) {
            const unsigned at = static_cast<unsigned>(__builtin_ctzll(m));
            const std::uint64_t before = slashes & ((std::uint64_t{1} << at) - 1);
            if (before != 0) slash = i + 63 - static_cast<unsigned>(__builtin_clzll(before));
            line(i + at);
        }
        if (slashes != 0) slash = i + 63 - static_cast<unsigned>(__builtin_clzll(slashes));
    }
#endif
    while (i < n) {
        const void* nl = std::memchr(b + i, '\n', n - i);
        if (!nl) break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - b);
        if (const void* sl = ::memrchr(b + i, '/', end - i))
            slash = static_cast<std::size_t>(static_cast<const char*>(sl) - b);
        line(end);
        i = end + 1;
    }
    return start;
}

// A last line without a line end may still end in the CR of one cut short.
std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

void for_each_entry(std::string_view text, const EntryFn& entry) {
    const std::size_t used = each_complete_line(text.data(), text.size(), false, {}, entry);
    const std::string_view last = without_cr(text.substr(used));
    if (valid_entry(last)) entry(last);
}

bool for_each_entry_fd(int fd, const EntryFn& entry, std::string_view firsts) {
    auto buf = std::make_unique_for_overwrite<char[]>(kReadChunk);
    std::size_t have = 0;
    bool skipping = false;  // inside a line already found too long
    for (;;) {
        const ssize_t n = read_some(fd, buf.get() + have, kReadChunk - have);
        if (n < 0) return false;
        if (n == 0) {
            const std::string_view last = without_cr(std::string_view(buf.get(), have));
            if (!skipping && valid_entry(last)) {
                const std::size_t comp = last.rfind('/') + 1;
                if (firsts.empty() ||
                    (comp < last.size() && firsts.find(last[comp]) != std::string_view::npos))
                    entry(last);
            }
            return true;
        }
        have += static_cast<std::size_t>(n);
        const std::size_t used = each_complete_line(buf.get(), have, skipping, firsts, entry);
        if (used > 0) skipping = false;
        const std::size_t rest = have - used;
        if (rest > kDbEntryMax) {
            skipping = true;  // no line end within the limit: drop the line up to its end
            have = 0;
        } else {
            if (rest != 0 && used != 0) std::memmove(buf.get(), buf.get() + used, rest);
            have = rest;
        }
    }
}

namespace {

// The offset of the first "/" in b[i, n) that is followed by c1 or c2, or by a byte from 0x80
// up when `high` (the byte after it lies inside b[0, n] too), or n when there is none.
std::size_t next_slash_before(const char* b, std::size_t i, std::size_t n, char c1, char c2, bool high) {
#ifdef __SSE2__
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i v1 = _mm_set1_epi8(c1);
    const __m128i v2 = _mm_set1_epi8(c2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i high_mask = _mm_set1_epi8(high ? static_cast<char>(-1) : 0);
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
        const __m128i after = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, v1), _mm_cmpeq_epi8(next, v2)),
                                           _mm_and_si128(_mm_cmplt_epi8(next, zero), high_mask));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(here, slash), after);
        if (const int m = _mm_movemask_epi8(hit); m != 0) return i + static_cast<unsigned>(__builtin_ctz(m));
    }
#endif
    for (; i < n; ++i)
        if (b[i] == '/' &&
            (b[i + 1] == c1 || b[i + 1] == c2 || (high && static_cast<unsigned char>(b[i + 1]) >= 0x80)))
            return i;
    return n;
}

}  // namespace

bool for_each_entry_in(int fd, off_t from, off_t to, std::string_view firsts, bool beyond_ascii, char* buf,
                       std::size_t size, const EntryFn& entry) {
    const bool any = !firsts.empty() || beyond_ascii;
    if (!any || from >= to || size <= kDbEntryMax + 2) return from >= to || any;
    // With no byte of its own, a byte of the high ones stands in for c1 and c2.
    const char c1 = firsts.empty() ? '\x80' : firsts[0];
    const char c2 = firsts.size() > 1 ? firsts[1] : c1;
    const auto wanted = [&](char c) {
        return firsts.find(c) != std::string_view::npos ||
               (beyond_ascii && static_cast<unsigned char>(c) >= 0x80);
    };
    // A slice starts with the first line that begins at `from` or after: the byte before it
    // tells whether a line begins right at `from`.
    off_t base = from > 0 ? from - 1 : 0;  // the file offset of buf[0]
    off_t at = base;                       // where the next read starts
    bool skipping = from > 0;              // dropping bytes up to the next line end
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = read_some(fd, buf + have, size - have, at);
        if (got < 0) return false;
        if (got == 0) {  // a last line without a line end
            if (skipping || have == 0 || base >= to) return true;
            const std::string_view last = without_cr(std::string_view(buf, have));
            if (!valid_entry(last)) return true;
            const std::size_t comp = last.rfind('/') + 1;
            if (comp < last.size() && wanted(last[comp])) entry(last);
            return true;
        }
        at += got;
        have += static_cast<std::size_t>(got);
        std::size_t lo = 0;  // a line begins here
        if (skipping) {
            const void* nl = std::memchr(buf, '\n', have);
            if (!nl) {
                base += static_cast<off_t>(have);
                have = 0;
                continue;
            }
            lo = static_cast<std::size_t>(static_cast<const char*>(nl) - buf) + 1;
            skipping = false;
        }
        if (base + static_cast<off_t>(lo) >= to) return true;  // the rest is the next slice's
        const void* last_nl = ::memrchr(buf + lo, '\n', have - lo);
        if (last_nl) {
            const std::size_t end_all = static_cast<std::size_t>(static_cast<const char*>(last_nl) - buf);
            std::size_t i = lo;
            for (;;) {
                const std::size_t s = next_slash_before(buf, i, end_all, c1, c2, beyond_ascii);
                if (s >= end_all) break;
                const char* after = buf + s + 1;
                const std::size_t nl = static_cast<std::size_t>(
                    static_cast<const char*>(std::memchr(after, '\n', end_all + 1 - (s + 1))) - buf);
                if (const void* more = std::memchr(after, '/', nl - (s + 1))) {
                    i = static_cast<std::size_t>(static_cast<const char*>(more) - buf);  // not the last "/"
                    continue;
                }
                const void* prev = s > lo ? ::memrchr(buf + lo, '\n', s - lo) : nullptr;
                const std::size_t start =
                    prev ? static_cast<std::size_t>(static_cast<const char*>(prev) - buf) + 1 : lo;
                if (base + static_cast<off_t>(start) >= to) return true;  // the next slice's line
                std::size_t end = nl;
                if (end > start && buf[end - 1] == '\r') --end;  // a CR LF line end
                const std::string_view text(buf + start, end - start);
                if (s + 1 < end && text.size() <= kDbEntryMax && text[0] == '/' && entry_body_ok(text, false))
                    entry(text);
                i = nl + 1;
            }
            lo = end_all + 1;
            if (base + static_cast<off_t>(lo) >= to) return true;  // every line of the slice is done
        }
        // What follows the last line end is the start of a line still to be read whole.
        const std::size_t rest = have - lo;
        if (rest > kDbEntryMax + 1) {  // too long for an entry, even with a CR: dropped
            skipping = true;
            base += static_cast<off_t>(have);
            have = 0;
            continue;
        }
        if (rest != 0 && lo != 0) std::memmove(buf, buf + lo, rest);
        base += static_cast<off_t>(lo);
        have = rest;
    }
}

int open_db_file(const std::string& path) {
    if (path.empty()) return -1;
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags | O_NOFOLLOW);
    // A link is followed only when the caller made it: one planted in a folder others can
    // write could otherwise make a root shell copy a file of root's out beside it.
    struct stat link {};
    if (fd < 0 && errno == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        link.st_uid == ::geteuid())
        fd = ::open(path.c_str(), kFlags);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void showProgress(std::FILE* out, std::string_view raw) {
    // Directory names are anyone's: their control bytes never reach the terminal as such.
    const std::string shown = visible(raw);
    const std::string_view text = shown;
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(kProgressWidth));
    // Never cut a UTF-8 character in two.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::string field(text.substr(0, n));
    field.resize(static_cast<std::size_t>(kProgressWidth), ' ');
    std::fprintf(out, "\r%s", field.c_str());
    std::fflush(out);
}

bool readDirList(const std::string& path, DirList& list) {
    const int fd = open_db_file(path);
    if (fd < 0) return false;
    const bool ok = list.read_fd(fd);
    ::close(fd);
    return ok;
}

bool writeDirFile(const std::string& path, const DirList& list) {
    const ParentFolder parent = open_parent(path);
    if (parent.name.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!parent.dir.ok()) return false;
    struct stat written {};
    const auto fill = [&](int fd) { return write_all(fd, list.bytes()) && ::fstat(fd, &written) == 0; };
    if (!replace_file_at_by(parent.dir.get(), parent.name, fill,
                            list.holds_closed() ? Ownership::WriterAlone : Ownership::Writer,
                            S_IWGRP | S_IWOTH))
        return false;
    write_list_index(parent.dir.get(), parent.name, written, list);
    return true;
}

bool writeDirList(DriveDb& db, const DirList& list, std::string* why) {
    // What is written must be read again: no reader takes a file larger than this.
    if (list.bytes().size() > static_cast<std::size_t>(kDbSizeMax)) {
        if (why) *why = std::strerror(EFBIG);
        return false;
    }
    DbTurn turn(db);
    if (const DbTurn::Got got = turn.take(); got != DbTurn::Got::Taken) {
        if (why)
            *why = visible(db_primary_path(db.drive())) + ": " +
                   (got == DbTurn::Got::Busy ? "another writer holds it" : "interrupted");
        return false;
    }
    DbWritten written;
    if (!turn.write([&](int fd) { return write_all(fd, list.bytes()); }, list.holds_closed(), why, &written))
        return false;
    write_list_index(written.place->dir, written.place->name, written.st, list);
    return true;
}

bool writeDirList(const Drive& drive, const DirList& list, std::string* why) {
    DriveDb db(drive);
    return writeDirList(db, list, why);
}

ScanStatus scan_drive(DriveDb& db, DirList& list, std::FILE* out) {
    list.clear();
    const Drive& d = db.drive();
    // A drive whose directory cannot be listed (not mounted, gone) keeps its old database.
    const Fd listable(db.drive_fd() < 0 ? -1
                                        : ::openat(db.drive_fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listable.ok()) return ScanStatus::NoDrive;

    std::fprintf(out, "Scanning drive %c .. .  .\n", d.letter);
    std::fflush(out);
    clear_interrupt();
    // The progress field redraws one line of a terminal; into a file or a pipe the messages
    // are plain lines, without carriage returns or padding.
    const bool terminal = ::isatty(::fileno(out)) != 0;
    const auto outcome = [out, terminal](const char* text) {
        if (terminal)
            showProgress(out, text);
        else
            std::fputs(text, out);
        std::fputs("\n", out);
        std::fflush(out);
    };
    ScanProgress progress;
    if (terminal) progress = [out](std::string_view dir) { showProgress(out, dir); };
    const bool done = scanTree(d.root, db.drive_fd(), list, progress);
    if (!done || interrupted()) {
        outcome("Aborted!");
        return ScanStatus::Aborted;
    }
    // "Done." only once the file is there.
    std::string why;
    const bool saved = writeDirList(db, list, &why);
    if (!saved && interrupted()) {
        outcome("Aborted!");
        return ScanStatus::Aborted;
    }
    outcome(saved ? "Done." : "Not saved.");
    if (saved) return ScanStatus::Done;
    err_printf("directory database of drive %c not written: %s\n", d.letter, why.c_str());
    return ScanStatus::NotSaved;
}

ScanStatus buildDirList(const Drives& drives, char letter, DirList& list, std::FILE* out) {
    list.clear();
    const char drive = letter ? drive_letter(letter) : drives.current();
    const Drive* d = drive ? drives.find(drive) : nullptr;
    if (!d) return ScanStatus::NoDrive;
    DriveDb db(*d);
    return scan_drive(db, list, out);
}

ScanStatus rescanDir(const Drives& drives, char letter, std::FILE* out) {
    DirList list;
    return buildDirList(drives, letter, list, out);
}

bool loadDirList(const Drives& drives, DirList& list, std::FILE* scan_out) {
    list.clear();
    const char letter = drives.current();
    const Drive* drive = letter ? drives.find(letter) : nullptr;
    if (!drive) return false;
    DriveDb db(*drive);
    if (const DbCopy copy = db.open_read();
        copy.ok() && for_each_entry_fd(copy.fd.get(), [&list](std::string_view e) { list.add(e); }))
        return true;
    list.clear();
    return scan_drive(db, list, scan_out) != ScanStatus::NoDrive;
}
