#include "finder/dbfile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/interrupt.h"
#include "base/user_files.h"
#include "base/util.h"
#include "finder/dirdb.h"

namespace {

constexpr int kLockPollFirstMs = 1;  // the first pause between two tries of a held lock
constexpr int kLockPollMaxMs = 4;    // the longest

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The folder that holds the cache copies: "$XDG_CACHE_HOME/kestrune", else "~/.cache/kestrune";
// "" when neither is known.
std::string cache_folder() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + kDbCacheFolder;
}

// Creates every missing folder of an absolute path, private to the user.
bool make_folders(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool newer(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec > b.st_mtim.tv_sec ||
           (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec > b.st_mtim.tv_nsec);
}

}  // namespace

std::string db_primary_path(const Drive& drive) {
    const std::string& root = drive.root;
    if (root.empty()) return {};
    if (!drive.named) return db_fallback_path(drive.letter);
    return (root == "/" ? std::string() : root) + "/" + kDbFileName;
}

std::string db_fallback_path(char letter) {
    const std::string dir = cache_folder();
    return dir.empty() ? std::string() : dir + "/" + kDbFileName + upper(letter);
}

DriveDb::DriveDb(const Drive& drive) : drive_(drive), cache_dir_(cache_folder()) {
    drive_fd_ = open_folder(drive_.root);
    const int drive_error = drive_fd_.ok() ? 0 : errno;
    if (!cache_dir_.empty()) open_cache_folder();
    const int cache_error = cache_fd_.ok() ? 0 : (cache_dir_.empty() ? ENOENT : errno);
    DbPlace own{drive_fd_.get(), kDbFileName,
                (drive_.root == "/" ? std::string() : drive_.root) + "/" + kDbFileName, true, drive_error};
    DbPlace cache{cache_fd_.get(), kDbFileName + std::string(1, upper(drive_.letter)),
                  cache_dir_.empty() ? std::string() : db_fallback_path(drive_.letter), true, cache_error};
    if (drive_.named) {
        places_[0] = std::move(own);
        places_[1] = std::move(cache);
        cache_ = 1;
        newer_wins_ = true;
    } else {
        // Nothing is written into the root folder; a file an older version put there is read
        // until the cache folder has one.
        own.written = false;
        places_[0] = std::move(cache);
        places_[1] = std::move(own);
        cache_ = 0;
        newer_wins_ = false;
    }
}

void DriveDb::open_cache_folder() {
    // The shell reads and writes there unasked: only through folders of the user's or root's
    // that no one else may change, or another user's link there (HOME or XDG_CACHE_HOME in that
    // user's folder: sudo -E) would have a root shell write its database wherever they chose.
    cache_fd_.reset(open_trusted_folder(cache_dir_, cache_refused_));
    if (!cache_refused_.empty()) errno = EACCES;
}

bool DriveDb::make_cache_folder() {
    if (cache_fd_.ok()) return true;
    if (cache_dir_.empty()) {
        errno = ENOENT;
        return false;
    }
    if (!cache_refused_.empty()) {
        errno = EACCES;
        return false;
    }
    if (!make_folders(cache_dir_)) return false;
    open_cache_folder();
    if (!cache_fd_.ok()) return false;
    places_[cache_].dir = cache_fd_.get();
    places_[cache_].error = 0;
    return true;
}

DbCopy DriveDb::open_at(const DbPlace& p) const {
    DbCopy c;
    if (p.dir < 0) return c;
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    c.fd.reset(::openat(p.dir, p.name.c_str(), kFlags | O_NOFOLLOW));
    // A link is followed only when the caller made it: one planted in a folder others can
    // write could otherwise make a root shell copy a file of root's out beside it.
    struct stat link {};
    if (!c.fd.ok() && errno == ELOOP && ::fstatat(p.dir, p.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode) && link.st_uid == ::geteuid())
        c.fd.reset(::openat(p.dir, p.name.c_str(), kFlags));
    if (!c.fd.ok() || ::fstat(c.fd.get(), &c.st) != 0 || !S_ISREG(c.st.st_mode)) {
        c.fd.reset();
        return c;
    }
    c.place = &p;
    return c;
}

bool trusted_db(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_nlink <= 1;  // 0: replaced since it was opened
}

DbCopy DriveDb::open_read(std::string* refused) const {
    if (refused) refused->clear();
    const auto trusted = [&](const DbPlace& p) {
        DbCopy c = open_at(p);
        if (c.ok() && !trusted_db(c.st)) c.fd.reset();
        // A sparse file of any size costs nothing to make, and a lookup would read it all.
        if (c.ok() && c.st.st_size > kDbSizeMax) {
            if (refused) *refused = visible(p.shown) + ": larger than a scan writes (over 1 GiB)";
            c.fd.reset();
        }
        return c;
    };
    DbCopy first = trusted(places_[0]);
    DbCopy second = trusted(places_[1]);
    if (!first.ok()) return second;
    if (!second.ok()) return first;
    // A named drive's cache copy is written only when its own folder did not take the file:
    // when it is the newer one, it is the last rescan's result.
    return newer_wins_ && newer(second.st, first.st) ? std::move(second) : std::move(first);
}

DbTurn::DbTurn(DriveDb& db) : db_(db) {}

DbTurn::~DbTurn() {
    // Removed while still held: a writer that opened it meanwhile finds, once it has the lock,
    // that the name no longer leads to it, and takes the lock anew.
    if (lock_.ok() && lock_dir_ >= 0) ::unlinkat(lock_dir_, lock_name_.c_str(), 0);
}

namespace {

// One try at the writers' lock in a folder: 1 held, 0 taken by another writer (or the name
// changed meanwhile: try again), -1 no lock to be had there.
int try_lock_at(int dir, const std::string& name, Fd& lock) {
    lock.reset(
        ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
    if (!lock.ok()) return -1;
    struct stat st {};
    if (::fstat(lock.get(), &st) != 0) {
        lock.reset();
        return -1;
    }
    // Removed by the writer before, between this one's open and now: open it again.
    if (st.st_nlink == 0) {
        lock.reset();
        return 0;
    }
    // Someone else's file at the name is no lock of this user's writers.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || (st.st_uid != ::geteuid() && ::geteuid() != 0) ||
        (st.st_mode & 077) != 0) {
        lock.reset();
        return -1;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        lock.reset();
        return err == EWOULDBLOCK || err == EINTR ? 0 : -1;
    }
    struct stat now {};
    if (::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
        lock.reset();
        return 0;
    }
    return 1;
}

}  // namespace

DbTurn::Got DbTurn::take() {
    // The lock lies beside the first place the database is written, else in the cache folder
    // (made as needed): in a folder the user may not write, or where someone else's file holds
    // the name, there is none to be had.
    const long long deadline = now_ms() + kDbLockWaitMs;
    for (int i = 0; i < DriveDb::kPlaces && !lock_.ok(); ++i) {
        const DbPlace& p = db_.place(i);
        if (!p.written || (p.dir < 0 && !(db_.is_cache(p) && db_.make_cache_folder()))) continue;
        const std::string name = "." + p.name + ".lock";
        for (int pause = kLockPollFirstMs;; pause = std::min(pause * 2, kLockPollMaxMs)) {
            const int got = try_lock_at(p.dir, name, lock_);
            if (got > 0) {
                lock_dir_ = p.dir;
                lock_name_ = name;
                break;
            }
            if (got < 0) break;
            if (interrupted()) return Got::Interrupted;
            if (now_ms() >= deadline) return Got::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
    }
    source_ = db_.open_read();
    return Got::Taken;
}

namespace {

// True when a file is at the place that the caller may not read: someone else's private
// database is not the caller's to replace.
bool unreadable_at(const DbPlace& p) {
    struct stat st {};
    return p.dir >= 0 && ::fstatat(p.dir, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::faccessat(p.dir, p.name.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno == EACCES;
}

}  // namespace

bool DbTurn::write(const std::function<bool(int fd)>& fill, bool closed, std::string* why,
                   DbWritten* written) {
    // The places to try: the source's, and those after it; all of them without a source, or
    // when the source's place is only read.
    std::vector<int> order;
    int from = 0;
    if (source_.ok() && source_.place->written)
        for (int i = 0; i < DriveDb::kPlaces; ++i)
            if (&db_.place(i) == source_.place) from = i;
    for (int i = from; i < DriveDb::kPlaces; ++i)
        if (db_.place(i).written) order.push_back(i);

    const Ownership who = closed ? Ownership::WriterAlone : Ownership::Writer;
    std::string failed;
    const auto note = [&](const std::string& what) {
        if (!failed.empty()) failed += "; ";
        failed += what;
    };
    for (const int i : order) {
        const DbPlace& p = db_.place(i);
        if (p.dir < 0 && db_.is_cache(p) && !p.shown.empty() && !db_.make_cache_folder()) {
            note(visible(p.shown) + ": " +
                 (db_.cache_refused().empty() ? std::string(std::strerror(errno)) : db_.cache_refused()));
            continue;
        }
        if (p.dir < 0) {
            note(p.shown.empty() ? std::string("no cache folder (HOME is not set)")
                                 : visible(p.shown) + ": " + std::strerror(p.error ? p.error : ENOENT));
            continue;
        }
        if (unreadable_at(p)) continue;
        if (!replace_file_at_by(p.dir, p.name, fill, who, S_IWGRP | S_IWOTH)) {
            note(visible(p.shown) + ": " + std::strerror(errno));
            continue;
        }
        if (written) {
            written->place = &p;
            if (::fstatat(p.dir, p.name.c_str(), &written->st, AT_SYMLINK_NOFOLLOW) != 0) written->st = {};
        }
        return true;
    }
    if (why) *why = failed.empty() ? std::string("no place takes it") : std::move(failed);
    return false;
}
