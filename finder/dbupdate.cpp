#include "finder/dbupdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>

#include "base/drives.h"
#include "base/fd.h"
#include "base/interrupt.h"
#include "base/io.h"
#include "base/util.h"
#include "finder/dbindex.h"
#include "finder/lookup.h"
#include "finder/scan.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 20;   // bytes of a database read at once
constexpr std::size_t kWriteChunk = 1 << 20;  // bytes gathered before each write of a rewrite

// Writes to `to` every valid entry of the database open at `from` that `keep` accepts, each
// with "\n", then `extra` (entries already ended by "\n"). Read from the start, in chunks, so
// the file is never held whole. `copied` gets the bytes written before `extra`; `recs`, when
// given, the index records of every line written. false with errno set on a read or write
// error, and, when `stoppable`, with EINTR once the user interrupts.
template <typename Keep>
bool copy_entries(int from, int to, const Keep& keep, std::string_view extra, std::uint64_t& copied,
                  std::vector<IndexRecord>* recs, bool stoppable = false) {
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
    copied = 0;
    if (recs) recs->clear();
    ChunkWriter out(to, kWriteChunk, stoppable ? interrupted : nullptr);
    IndexRecord r{};
    const auto note = [&](std::string_view e) {
        if (recs && index_record(e, copied, r)) recs->push_back(r);
        copied += e.size() + 1;
    };
    const bool read_ok = for_each_entry_fd(from, [&](std::string_view e) {
        if (out.failed() || !keep(e)) return;
        note(e);
        out.put(e);
        out.put("\n");
    });
    if (out.failed()) return out.finish();
    if (!read_ok) return false;
    if (recs && !extra.empty()) {
        const std::uint64_t before = copied;
        for_each_entry(extra, note);
        copied = before;
    }
    out.put(extra);
    return out.finish();
}

// The entries to take out, and every entry below one of them: a line is looked up once for
// each of its leading paths, so one pass over the file does it, however many are taken out.
class Removal {
public:
    explicit Removal(const std::vector<std::string>& gone) : lengths_(kDbEntryMax + 1, false) {
        for (const std::string& g : gone) {
            set_.insert(g);
            if (g.size() < lengths_.size()) lengths_[g.size()] = true;
        }
    }
    bool drops(std::string_view e) const {
        for (std::size_t i = 1; i <= e.size(); ++i)
            if ((i == e.size() || e[i] == '/') && lengths_[i] && set_.count(e.substr(0, i)) != 0) return true;
        return false;
    }

private:
    std::unordered_set<std::string_view> set_;  // views of the caller's strings
    std::vector<bool> lengths_;                 // the lengths of those strings
};

// Whether the database open at `fd` has a line that is exactly `entry` (a carriage return
// before its line end allowed). Searched for as raw bytes, chunk by chunk: much cheaper than
// splitting every line, and a line that holds the entry whole is a valid one. Read, not
// mapped: a file someone else cuts short meanwhile must not kill the shell. -1 on a read error.
int holds_line(int fd, std::string_view entry) {
    std::string needle = "\n";
    needle.append(entry);
    const std::size_t keep = needle.size() + 1;  // a needle and the byte after it
    auto buf = std::make_unique_for_overwrite<char[]>(kReadChunk + keep);
    buf[0] = '\n';  // the first line has no line end before it
    std::size_t have = 1;
    for (;;) {
        const ssize_t n = read_some(fd, buf.get() + have, kReadChunk);
        if (n < 0) return -1;
        have += static_cast<std::size_t>(n);
        const bool at_end = n == 0;
        const char* b = buf.get();
        const char* end = b + have;
        for (const char* from = b;;) {
            const void* hit =
                ::memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size());
            if (!hit) break;
            const char* after = static_cast<const char*>(hit) + needle.size();
            const std::size_t left = static_cast<std::size_t>(end - after);
            // Past the chunk's end the line is judged once the next chunk is in.
            if ((left >= 1 && *after == '\n') || (left >= 2 && after[0] == '\r' && after[1] == '\n') ||
                (at_end && (left == 0 || (left == 1 && *after == '\r'))))
                return 1;
            from = static_cast<const char*>(hit) + 1;
        }
        if (at_end) return 0;
        // A hit cut at the chunk's end is found again in the tail kept.
        if (have > keep) {
            std::memmove(buf.get(), buf.get() + have - keep, keep);
            have = keep;
        }
    }
}

// The entry that stands for the directory at `abs_path` on drive `root`; "" when it has none.
std::string entry_of(std::string_view root, std::string_view abs_path) {
    if (root == "/") return std::string(abs_path);
    if (abs_path.size() <= root.size() || abs_path.substr(0, root.size()) != root ||
        abs_path[root.size()] != '/')
        return {};
    return std::string(abs_path.substr(root.size()));
}

// True when a scan of `root` would not enter the file system that holds `abs_path`.
bool inside_skipped_mount(const std::string& root, std::string_view abs_path) {
    const std::optional<std::string> text = read_small_file("/proc/self/mountinfo");
    if (!text) return false;
    for (const std::string& point : skipped_mounts(*text, root)) {
        const std::string_view p = point;
        if (abs_path.size() > p.size() && abs_path.substr(0, p.size()) == p && abs_path[p.size()] == '/')
            return true;
    }
    return false;
}

// True when the scan that listed this directory would have listed one closed to other users:
// the drive's root or any directory from it down to the directory itself.
bool below_closed(const std::string& root, const std::string& abs_path) {
    const auto closed = [](const std::string& dir) {
        struct stat st {};
        return ::stat(dir.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH);
    };
    if (closed(root)) return true;
    for (std::size_t i = root == "/" ? 1 : root.size() + 1; i <= abs_path.size(); ++i)
        if ((i == abs_path.size() || abs_path[i] == '/') && closed(abs_path.substr(0, i))) return true;
    return false;
}

// True when the database open at `fd` is for its owner alone; a copy of it must be so too.
bool private_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0;
}

bool tell_not_written(char drive, const std::string& why) {
    err_printf("directory database of drive %c not written: %s\n", drive, why.c_str());
    return false;
}

bool tell_not_read(char drive, const std::string& path) {
    err_printf("directory database of drive %c not read: %s: %s\n", drive, visible(path).c_str(),
               std::strerror(errno));
    return false;
}

bool tell_busy(char drive, const DriveDb& db) {
    const DbCopy copy = db.open_read();
    err_printf("directory database of drive %c not written: %s: another writer holds it\n", drive,
               copy.ok() ? visible(copy.place->shown).c_str() : "");
    return false;
}

}  // namespace

bool add_dir_to_db(const Drives& drives, char letter, std::string_view abs_path) {
    clear_interrupt();  // only one pressed while this waits its turn gives the addition up
    const Drive* d = drives.find(letter ? letter : drives.drive_of(abs_path));
    if (!d) return true;
    const std::string entry = entry_of(d->root, abs_path);
    if (!storable_entry(entry)) return true;
    DriveDb db(*d);
    {
        // Most directories entered are there already: that costs one pass over the raw bytes,
        // and no lock.
        const DbCopy copy = db.open_read();
        if (!copy.ok()) return true;  // no database yet: the first lookup scans the drive
        const int held = holds_line(copy.fd.get(), entry);
        if (held < 0) return tell_not_read(d->letter, copy.place->shown);
        if (held > 0) return true;
    }
    const std::string abs(abs_path);
    if (inside_skipped_mount(d->root, abs)) return true;

    DbTurn turn(db);
    if (const DbTurn::Got got = turn.take(); got != DbTurn::Got::Taken)
        return got == DbTurn::Got::Interrupted || tell_busy(d->letter, db);
    const DbCopy& src = turn.source();
    if (!src.ok()) return true;
    // Read again in this turn: another writer may have added it meanwhile.
    const int held = holds_line(src.fd.get(), entry);
    if (held < 0) return tell_not_read(d->letter, src.place->shown);
    if (held > 0) return true;

    std::string why;
    const std::string line = entry + '\n';
    if (src.st.st_size + static_cast<off_t>(line.size()) > kDbSizeMax)
        return tell_not_written(d->letter, visible(src.place->shown) + ": " + std::strerror(EFBIG));
    // An index that holds the old lines needs only the new one; without one, it is made anew
    // from the lines as they are copied.
    DbIndex old_index;
    const bool has_index = open_db_index(src.place->dir, src.place->name, src.fd.get(), old_index);
    std::vector<IndexRecord> recs;
    std::uint64_t copied = 0;
    const auto fill = [&](int to) {
        return copy_entries(
            src.fd.get(), to, [](std::string_view) { return true; }, line, copied,
            has_index ? nullptr : &recs);
    };
    const bool closed = private_file(src.fd.get()) || below_closed(d->root, abs);
    DbWritten written;
    if (!turn.write(fill, closed, &why, &written)) return tell_not_written(d->letter, why);
    // The old records point at the same places only when every old byte was copied as it was.
    // (Otherwise the old index no longer matches the file and is passed over.)
    if (!has_index)
        write_db_index(written.place->dir, written.place->name, written.st, recs);
    else if (copied == static_cast<std::uint64_t>(src.st.st_size))
        append_db_index(old_index, written.place->dir, written.place->name, written.st, entry, copied);
    return true;
}

namespace {

// remove_dirs_from_db; `rewritten` tells whether a file was rewritten.
bool remove_entries(const Drives& drives, char letter, const std::vector<std::string>& entries,
                    bool& rewritten) {
    rewritten = false;
    const Drive* d = drives.find(letter);
    if (!d || entries.empty()) return true;
    DriveDb db(*d);
    DbTurn turn(db);
    if (const DbTurn::Got got = turn.take(); got != DbTurn::Got::Taken)
        return got == DbTurn::Got::Interrupted || tell_busy(d->letter, db);
    const DbCopy& src = turn.source();
    if (!src.ok()) return true;
    const Removal removal(entries);
    const auto keep = [&](std::string_view e) { return !removal.drops(e); };
    std::string why;
    std::vector<IndexRecord> recs;
    std::uint64_t copied = 0;
    // Stopped by an interrupt, the write leaves the old file as it was.
    const auto fill = [&](int to) { return copy_entries(src.fd.get(), to, keep, {}, copied, &recs, true); };
    DbWritten written;
    rewritten = turn.write(fill, private_file(src.fd.get()), &why, &written);
    if (rewritten) write_db_index(written.place->dir, written.place->name, written.st, recs);
    return rewritten || interrupted() || tell_not_written(d->letter, why);
}

}  // namespace

bool remove_dirs_from_db(const Drives& drives, char letter, const std::vector<std::string>& entries) {
    bool rewritten = false;
    return remove_entries(drives, letter, entries, rewritten);
}

bool dir_vanished(const std::string& abs_path) {
    struct stat st {};
    if (::lstat(abs_path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno == ENOENT || errno == ENOTDIR;
}

bool lookup_present_dirs(const Drives& drives, std::string_view name, DirList& matches, std::FILE* scan_out,
                         ScanStatus* scan, bool* db_ok) {
    if (db_ok) *db_ok = true;
    clear_interrupt();
    const char drive = drives.current();
    const std::string root = drives.root(drive);
    const std::string base = root == "/" ? std::string() : root;
    ScanStatus scanned = ScanStatus::Done;
    if (!scan) scan = &scanned;
    for (;;) {
        if (!lookup_dirs(drives, name, matches, scan_out, scan)) return false;
        // An interrupted scan's directories are there: they were just found.
        if (*scan == ScanStatus::Aborted) return true;
        DirList present;
        std::vector<std::string> gone;
        for (std::size_t i = 0; i < matches.size(); ++i) {
            // Many matches that are gone cost a while: an interrupt gives up with nothing.
            if (interrupted()) {
                matches.clear();
                return true;
            }
            const std::string abs = base + std::string(matches[i]);
            if (!dir_vanished(abs)) {
                present.add(matches[i]);
                continue;
            }
            err_printf("Directory no longer exists: %s\n", visible(abs).c_str());
            gone.emplace_back(matches[i]);
        }
        matches = std::move(present);
        if (gone.empty()) return true;
        bool rewritten = false;
        if (!remove_entries(drives, drive, gone, rewritten) && db_ok) *db_ok = false;
        if (interrupted()) {
            matches.clear();
            return true;
        }
        // Every further round follows one that took entries out of the file, so this ends.
        if (!matches.empty() || !rewritten) return true;
    }
}
