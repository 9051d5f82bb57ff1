// Where a drive's database lies, which copy a reader takes, and how its writers take turns.
//
// A drive's database has two places, each a folder opened once and a name in it. A drive the
// user named keeps it in its own folder ("QDX_DAT"), and in the cache folder
// ("$XDG_CACHE_HOME/kestrune/QDX_DAT<letter>") when its own folder does not take it; a reader
// takes the newer of the two. The default drive (the root folder, when KESTRUNE_DRIVES names
// none) keeps it in the cache folder alone: a "/QDX_DAT" left by an older version is read while
// the cache folder has none, and never written.
//
// Writers (a scan, an addition, a removal) take turns: each locks (flock) the copy it read and
// every file it is about to replace, in the order of the places, and reads the copy again under
// the lock, so that what it writes holds every change made before its turn. Its new file is
// locked before it is renamed in, so a writer that opens the new file waits until the turn is
// over, the index written too. The kernel drops a lock with its holder: a killed writer blocks
// nobody. Readers never lock; they only ever see whole files.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "base/drives.h"
#include "base/fd.h"

inline constexpr const char kDbFileName[] = "QDX_DAT";      // in the drive's directory
inline constexpr const char kDbCacheFolder[] = "kestrune";  // under the user's cache folder
inline constexpr int kDbLockWaitMs = 5000;  // longest wait for the other writers of a database

// Where the database of a drive is written first (a named drive's "<drive directory>/QDX_DAT",
// the default drive's cache copy), and its cache copy "$XDG_CACHE_HOME/kestrune/QDX_DAT<letter>"
// (default ~/.cache); "" when there is none.
std::string db_primary_path(const Drive& drive);
std::string db_fallback_path(char letter);

// One place of a drive's database.
struct DbPlace {
    int dir = -1;         // the open folder (DriveDb owns it); -1 when there is none
    std::string name;     // the file's name in it
    std::string shown;    // the whole path, for messages ("" when there is no such place)
    bool written = true;  // false: read while the other place has none, never written
    int error = 0;        // why the folder could not be opened
};

// A copy of a database open for reading, and where it lies.
struct DbCopy {
    Fd fd;
    const DbPlace* place = nullptr;
    struct stat st {};
    bool ok() const { return fd.ok(); }
};

// The folders of one drive's database, each opened once.
class DriveDb {
public:
    explicit DriveDb(const Drive& drive);
    DriveDb(const DriveDb&) = delete;
    DriveDb& operator=(const DriveDb&) = delete;

    const Drive& drive() const { return drive_; }
    // The drive's own folder, which a scan walks from; -1 when it cannot be opened.
    int drive_fd() const { return drive_fd_.get(); }
    // The places, in the order writes try them.
    const DbPlace& place(int i) const { return places_[i]; }
    static constexpr int kPlaces = 2;
    bool is_cache(const DbPlace& p) const { return &p == &places_[cache_]; }
    // Creates the cache folder (private to the user) when it is missing, and opens it.
    // false with errno set.
    bool make_cache_folder();
    // The copy a reader takes: for a named drive the newer of the two, else the first there
    // is. Not ok() when neither place holds one the caller may read.
    DbCopy open_read() const;
    // The file at a place, open for reading whatever it is: not ok() when there is none.
    DbCopy open_at(const DbPlace& p) const;

private:
    Drive drive_;
    Fd drive_fd_;
    Fd cache_fd_;
    std::string cache_dir_;
    DbPlace places_[kPlaces];
    int cache_ = 0;  // which place is the cache folder's
    bool newer_wins_ = true;
};

// The fstat of the file a turn wrote, and where.
struct DbWritten {
    const DbPlace* place = nullptr;
    struct stat st {};
};

// One writer's turn at a drive's database; its locks are held until it is destroyed.
class DbTurn {
public:
    enum class Got { Taken, Busy, Interrupted };
    explicit DbTurn(DriveDb& db);
    DbTurn(const DbTurn&) = delete;
    DbTurn& operator=(const DbTurn&) = delete;

    // Waits (at most kDbLockWaitMs, and not past an interrupt) for the turn at the copy the
    // readers take, opened again under the lock: source() is then that copy, or none when the
    // drive has no database.
    // A turn that replaces the whole database (a scan) does without: it locks only what it
    // replaces, when it writes.
    Got take();
    const DbCopy& source() const { return source_; }
    // Writes the database with the content `fill` writes: at the source's place when that
    // one is written, else at the first place that takes it (the cache folder made as needed),
    // passing over a place holding a file the caller may not read. Each file replaced is locked
    // first. For its owner alone when `closed`. `written` gets the new file's place and fstat.
    // false when no place took it, with `why` naming each place tried and its error.
    bool write(const std::function<bool(int fd)>& fill, bool closed, std::string* why, DbWritten* written);

private:
    Got lock(int fd);
    Got lock_file_at(const DbPlace& p);
    DriveDb& db_;
    long long deadline_ms_;
    DbCopy source_;
    std::vector<Fd> held_;
};
