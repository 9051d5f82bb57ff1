// Where a drive's database lies, which copy a reader takes, and how its writers take turns.
//
// A drive's database has two places, each a folder opened once and a name in it. A drive the
// user named keeps it in its own folder ("QDX_DAT"), and in the cache folder
// ("$XDG_CACHE_HOME/kestrune/QDX_DAT<letter>") when its own folder does not take it; a reader
// takes the newer of the two. The default drive (the root folder, when KESTRUNE_DRIVES names
// none) keeps it in the cache folder alone: a "/QDX_DAT" left by an older version is read while
// the cache folder has none, and never written.
//
// A copy is read only when it can be trusted: a regular file of the caller's or root's, that no
// one else may write, with no second name, and no larger than a scan writes. So another user's
// planted file is never read, however new it looks; the caller's own cache copy is read
// instead, or the drive scanned into one.
//
// Writers (a scan, an addition, a removal) take turns: each holds the drive's writers' lock
// while it reads the copy it changes and writes the new file and its index, so what it writes
// holds every change made before its turn. The lock (flock) is on a file of the user's own,
// mode 0600, beside the first place the database is written (".QDX_DAT.lock"), else in the
// cache folder; it is removed when the turn is over. A user who may only read a database, or
// who planted a file at the lock's name, can take no lock that holds up its writers; the
// kernel drops the lock with its holder, so a killed writer blocks nobody. Readers never lock;
// they only ever see whole files.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "base/drives.h"
#include "base/fd.h"

inline constexpr const char kDbFileName[] = "QDX_DAT";      // in the drive's directory
inline constexpr const char kDbCacheFolder[] = "kestrune";  // under the user's cache folder
inline constexpr int kDbLockWaitMs = 5000;          // longest wait for the other writers of a database
inline constexpr long long kDbSizeMax = 1LL << 30;  // bytes of the largest database read or written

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
    // false with errno set. A cache folder that another user owns or someone else may change
    // (any folder on the way from "/") is neither read nor written: cache_refused says why.
    bool make_cache_folder();
    const std::string& cache_refused() const { return cache_refused_; }
    // The copy a reader takes: of the copies it may trust, for a named drive the newer of the
    // two, else the first there is. Not ok() when there is none; `refused` then says why a copy
    // the caller would trust was passed over ("" when none was).
    DbCopy open_read(std::string* refused = nullptr) const;
    // The regular file at a place, open for reading whoever wrote it: not ok() when there is none.
    DbCopy open_at(const DbPlace& p) const;

private:
    void open_cache_folder();

    Drive drive_;
    Fd drive_fd_;
    Fd cache_fd_;
    std::string cache_dir_;
    std::string cache_refused_;  // why the cache folder is not used, or ""
    DbPlace places_[kPlaces];
    int cache_ = 0;  // which place is the cache folder's
    bool newer_wins_ = true;
};

// True when a reader may trust the database whose fstat this is (see above; the size is
// checked apart).
bool trusted_db(const struct stat& st);

// The fstat of the file a turn wrote, and where.
struct DbWritten {
    const DbPlace* place = nullptr;
    struct stat st {};
};

// One writer's turn at a drive's database; the lock is held until it is destroyed.
class DbTurn {
public:
    enum class Got { Taken, Busy, Interrupted };
    explicit DbTurn(DriveDb& db);
    ~DbTurn();
    DbTurn(const DbTurn&) = delete;
    DbTurn& operator=(const DbTurn&) = delete;

    // Waits (at most kDbLockWaitMs, and not past an interrupt) for the drive's writers' lock,
    // then opens the copy the readers take: source() is that copy, or none when the drive has
    // no database. Where no lock can be had (no folder the user may write), the turn is taken
    // unlocked.
    Got take();
    const DbCopy& source() const { return source_; }
    // Writes the database with the content `fill` writes: at the source's place when that
    // one is written, else at the first place that takes it (the cache folder made as needed),
    // passing over a place holding a file the caller may not read. For its owner alone when
    // `closed`. `written` gets the new file's place and fstat. false when no place took it,
    // with `why` naming each place tried and its error.
    bool write(const std::function<bool(int fd)>& fill, bool closed, std::string* why, DbWritten* written);

private:
    DriveDb& db_;
    DbCopy source_;
    Fd lock_;
    int lock_dir_ = -1;  // where the lock file lies, to be removed when the turn is over
    std::string lock_name_;
};
