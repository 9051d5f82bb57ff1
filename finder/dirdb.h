// The per-drive directory database: the in-memory list, the file's location and format,
// loading, writing, and the scan that rebuilds it.
//
// File format: one directory per line, relative to the drive's directory and starting with
// "/", each line ended by "\n"; a directory comes before its subdirectories, which come in the
// order the directory listing returned them. No header, no count, no trailer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/drives.h"
#include "finder/dbfile.h"

inline constexpr std::size_t kDbEntryMax = PATH_MAX;  // longest entry loaded or written

// The directory list: every entry lives in one buffer, each followed by "\n" (so the buffer
// is the file's exact content), with one offset per entry. No heap string per entry.
class DirList {
public:
    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : used_;
        return {buf_.get() + starts_[i], end - starts_[i] - 1};
    }
    // Appends one entry; the root ("/" or ""), texts holding "\n" and texts ending in "\r"
    // (which would read back without it) are ignored.
    void add(std::string_view entry);
    void clear();
    // Set by a scan that listed a directory closed to other users: its names may then be
    // shown to no one else, so the file is written for its owner alone.
    void mark_closed() { closed_ = true; }
    bool holds_closed() const { return closed_; }
    // Replaces the list with the valid lines of a database file's text: lines that are not
    // valid_entry() are skipped, a last line without a line end is kept.
    void parse(std::string_view text);
    // The same for an open file. false on a read error; the list is then empty.
    bool read_fd(int fd);
    std::string_view bytes() const { return {buf_.get(), used_}; }

private:
    void reserve(std::size_t extra);
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;
    std::size_t cap_ = 0;
    std::vector<std::size_t> starts_;
    bool closed_ = false;
};

// True when a line of a database file (its line end and a carriage return before it taken
// off) is an entry: it begins with "/", is more than the root, is at most kDbEntryMax bytes,
// holds no NUL byte or line feed, does not end in a carriage return, and no component of it is
// empty, "." or "..".
bool valid_entry(std::string_view line);
// True for an entry a writer may put in the file for a directory it found: valid, and holding
// no carriage return at all (a name that holds one is never written: with a line feed after
// it, it reads back as another name).
bool storable_entry(std::string_view entry);

// Calls `entry` for every valid line of a database file's text, in order; a last line without
// a line end counts, and a carriage return ending a line is not part of it. The _fd form reads an open file
// in chunks, so that a lookup never holds the whole file, and hands on only the entries whose last component
// begins with one of the bytes of `firsts` (all, when it is empty); false on a read error.
using EntryFn = std::function<void(std::string_view entry)>;
void for_each_entry(std::string_view text, const EntryFn& entry);
bool for_each_entry_fd(int fd, const EntryFn& entry, std::string_view firsts = {});
// The same for one slice of an open file, read with pread so that threads can share the
// descriptor: the lines that begin at an offset in [from, to), whose last component begins
// with one of the bytes of `firsts` (at most two), or, when `beyond_ascii`, with any byte from
// 0x80 up. `buf` is the caller's, of `size` bytes, more than kDbEntryMax + 2. The lines not
// handed on cost no work of their own: only a "/" followed by one of those bytes is looked at
// more closely. false on a read error.
bool for_each_entry_in(int fd, off_t from, off_t to, std::string_view firsts, bool beyond_ascii, char* buf,
                       std::size_t size, const EntryFn& entry);
// Opens a database file for reading: a regular file only, never blocking on a FIFO. -1 if not.
int open_db_file(const std::string& path);

// The progress field: a carriage return, then the text cut or padded to kProgressWidth.
void showProgress(std::FILE* out, std::string_view text);

// Reads a database file into the list. false when the file cannot be opened as a regular file.
bool readDirList(const std::string& path, DirList& list);
// Writes the list to a new file beside `path` and renames it over `path`, for its owner alone
// when the list holds_closed(), and its index beside it. false with errno set on any error, in which case the
// old file is untouched and no new file is left behind.
bool writeDirFile(const std::string& path, const DirList& list);
// Writes the drive's database in its writers' turn (see DbTurn). false when no place took it,
// with `why` naming each place tried and its error.
bool writeDirList(const Drive& drive, const DirList& list, std::string* why = nullptr);
bool writeDirList(DriveDb& db, const DirList& list, std::string* why = nullptr);

// Outcome of a scan. NotSaved: the list is complete but its database could not be written.
enum class ScanStatus { Done, Aborted, NoDrive, NotSaved };

// Scans the drive (0: the current drive) into the list with the messages on `out` ("Scanning
// drive", the progress line, "Done." once written, "Not saved." or "Aborted!") and writes its
// database unless aborted; a database not written is also reported on standard error.
// Clears the interrupt first. NoDrive (nothing written, nothing shown) for an unknown drive or one
// whose directory cannot be listed.
ScanStatus buildDirList(const Drives& drives, char letter, DirList& list, std::FILE* out);
// The same for a drive whose folders are open: the scan walks from the folder opened there and
// the database is written relative to the folders opened there.
ScanStatus scan_drive(DriveDb& db, DirList& list, std::FILE* out);
// Rebuilds the drive's database; the list is not kept.
ScanStatus rescanDir(const Drives& drives, char letter, std::FILE* out);
// The current drive's list from its database, scanning the drive first when it has none.
// false when the current directory lies on no drive.
bool loadDirList(const Drives& drives, DirList& list, std::FILE* scan_out);
