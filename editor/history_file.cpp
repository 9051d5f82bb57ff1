#include "editor/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/globals.h"
#include "base/io.h"
#include "base/user_files.h"
#include "base/util.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBlock = 64 * 1024;

// O_NOFOLLOW: a link planted at the name is never followed. O_NONBLOCK: a FIFO there cannot
// keep the shell waiting; it is refused once it is seen for what it is.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A line the file can hold as one entry that reads back as the same line: a CR before the line
// end is taken for part of the line end.
bool storable(std::string_view line) {
    return !line.empty() && line.size() <= kLineMax && line.find('\n') == std::string_view::npos &&
           line.find('\0') == std::string_view::npos && line.back() != '\r';
}

// Takes the lock, waiting until `until` at most: a shell that holds it for long must not hang
// this one.
bool lock(int fd, int how, Clock::time_point until) {
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The descriptor is still the file at the name: a trim in another shell renames a new file
// over it, and a line written to the old one would be lost.
bool still_at(int fd, int dir, const std::string& name) {
    struct stat open_st {
    }, name_st{};
    return ::fstat(fd, &open_st) == 0 && ::fstatat(dir, name.c_str(), &name_st, AT_SYMLINK_NOFOLLOW) == 0 &&
           open_st.st_dev == name_st.st_dev && open_st.st_ino == name_st.st_ino;
}

// Cuts the file back to `size`, after a write that failed: nothing more can be done when this
// fails too.
void take_back(int fd, off_t size) {
    if (::ftruncate(fd, size) != 0) return;
}

// Gathers one line of the file from its pieces, holding no more of it than an entry may be:
// a longer one is only noted as too long, however large it is.
class LineBuilder {
public:
    void add_back(std::string_view piece) { add(piece, false); }
    void add_front(std::string_view piece) { add(piece, true); }
    // The entry the line makes (its CR before the line end dropped), or none.
    std::optional<std::string_view> entry() const {
        if (too_long_) return std::nullopt;
        return entry_of(text_);
    }
    static std::optional<std::string_view> entry_of(std::string_view text) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!storable(text)) return std::nullopt;
        return text;
    }
    bool empty() const { return text_.empty() && !too_long_; }
    void clear() {
        text_.clear();
        too_long_ = false;
    }

private:
    void add(std::string_view piece, bool front) {
        if (too_long_) return;
        if (text_.size() + piece.size() > kLineMax + 1) {  // room for the CR
            too_long_ = true;
            text_.clear();
            return;
        }
        text_.insert(front ? text_.begin() : text_.end(), piece.begin(), piece.end());
    }

    std::string text_;
    bool too_long_ = false;
};

// Hands each entry of the file from `from` on to `take`, reading a block at a time; `next` is
// where the line after the last line end read starts (`from` when there is none).
bool for_each_entry(int fd, off_t from, const std::function<void(std::string_view)>& take, off_t& next) {
    next = from;
    std::vector<char> block(kReadBlock);
    LineBuilder line;
    off_t at = from;
    for (;;) {
        const ssize_t n = read_full(fd, block.data(), block.size(), at);
        if (n < 0) return false;
        if (n == 0) return true;
        const char* p = block.data();
        const char* const end = p + n;
        while (p < end) {
            const char* nl =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const std::string_view piece(p, static_cast<std::size_t>((nl ? nl : end) - p));
            if (nl && line.empty()) {  // the whole line is in the block
                if (const auto e = LineBuilder::entry_of(piece)) take(*e);
            } else {
                line.add_back(piece);
                if (!nl) break;
                if (const auto e = line.entry()) take(*e);
                line.clear();
            }
            p = nl + 1;
            next = at + (p - block.data());
        }
        at += n;
    }
}

// The line ends of the file's bytes [from, to), counted a block at a time.
bool count_line_ends(int fd, off_t from, off_t to, long long& count) {
    count = 0;
    std::vector<char> block(kReadBlock);
    while (from < to) {
        const auto want =
            static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(block.size())));
        const ssize_t n = read_full(fd, block.data(), want, from);
        if (n <= 0) return false;
        count += std::count(block.data(), block.data() + n, '\n');
        from += n;
    }
    return true;
}

// Where the line after the `n`th line end from the end of the first `size` bytes starts (0
// when there are fewer): with n = 1, the end of the last whole line.
bool after_line_end_from_end(int fd, off_t size, long long n, off_t& at) {
    std::vector<char> block(kReadBlock);
    off_t end = size;
    while (end > 0) {
        const auto len = static_cast<std::size_t>(std::min<off_t>(end, static_cast<off_t>(block.size())));
        end -= static_cast<off_t>(len);
        if (read_full(fd, block.data(), len, end) != static_cast<ssize_t>(len)) return false;
        for (std::size_t i = len; i-- > 0;) {
            if (block[i] == '\n' && --n == 0) {
                at = end + static_cast<off_t>(i) + 1;
                return true;
            }
        }
    }
    at = 0;
    return true;
}

std::size_t keep_from_environment() {
    const char* value = std::getenv("KESTRUNE_HISTSIZE");
    if (value == nullptr || value[0] == '\0') return kHistoryFileKeep;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(value, &end, 10);
    if (errno != 0 || *end != '\0' || value[0] == '-' || n == 0 || n > kHistoryFileKeepMax) {
        err_printf("kestrune: KESTRUNE_HISTSIZE '%s' is not a number from 1 to %zu: %zu used\n",
                   visible(value).c_str(), kHistoryFileKeepMax, kHistoryFileKeep);
        return kHistoryFileKeep;
    }
    return static_cast<std::size_t>(n);
}

}  // namespace

std::optional<HistoryFile> HistoryFile::from_environment() {
    std::string path;
    if (const char* named = std::getenv("KESTRUNE_HISTFILE")) {
        path = named;
        if (path.empty()) return std::nullopt;
    } else {
        path = user_file("XDG_STATE_HOME", ".local/state", "kestrune/history");
        if (path.empty()) return std::nullopt;
    }
    return HistoryFile(absolute_path(path), keep_from_environment());
}

HistoryFile::HistoryFile(std::string path, std::size_t keep) : path_(std::move(path)), keep_(keep) {
    PathParts parts = split_path(path_);
    folder_ = std::move(parts.folder);
    name_ = std::move(parts.name);
}

void HistoryFile::report(std::string_view what, int err) {
    if (reported_) return;
    reported_ = true;
    report_system_error(std::string(what) + " " + path_, err);
}

void HistoryFile::refuse(std::string_view why) {
    if (!off_)
        err_printf("kestrune: history file '%s' %.*s: not used\n", visible(path_).c_str(),
                   static_cast<int>(why.size()), why.data());
    off_ = true;
}

namespace {

// Why the file at an open descriptor may not be used as the history, or "": its lines are
// offered as the user's own, so no one else may have written them.
std::string_view unfit(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    if (const char* why = why_untrusted(st)) return why;
    return "";
}

}  // namespace

Fd HistoryFile::open_dir() {
    // Only through folders of the user's or root's that no one else may write: another user
    // could otherwise put any file there under the history's name (a file of root's that holds
    // names of that user's choosing), and Up, Ctrl-R and !prefix would offer its lines.
    std::string why;
    Fd dir(open_trusted_folder(folder_, why));
    if (!why.empty()) refuse(why);
    return dir;
}

int HistoryFile::open_to_read() {
    if (off_) return -1;
    const Fd dir = open_dir();
    if (off_) return -1;
    const int fd = dir.ok() ? ::openat(dir.get(), name_.c_str(), O_RDONLY | kOpenFlags) : -1;
    if (fd < 0) {
        if (errno == ELOOP)
            refuse("is a symbolic link");
        else if (errno != ENOENT && errno != ENOTDIR)
            report("history not read from", errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        report("history not read from", errno);
        ::close(fd);
        return -1;
    }
    if (const std::string_view why = unfit(st); !why.empty()) {
        refuse(why);
        ::close(fd);
        return -1;
    }
    return fd;
}

void HistoryFile::load_into(History& history) {
    const Fd fd(open_to_read());
    if (!fd.ok()) return;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return report("history not read from", errno);

    // Newest first, read block by block from the end; consecutive duplicates kept once, as
    // the history itself keeps them. What follows the last line end is no entry: a line the
    // shell writes always ends with one, so that is a line cut short.
    std::vector<std::string> newest;
    LineBuilder line;
    bool whole = false;  // a line end has been seen: the bytes gathered are a whole line
    const auto finish = [&] {
        if (whole)
            if (const auto e = line.entry(); e && (newest.empty() || newest.back() != *e))
                newest.emplace_back(*e);
        line.clear();
        whole = true;
    };
    const auto full = [&] { return newest.size() >= static_cast<std::size_t>(kHistoryMax); };
    std::vector<char> block(kReadBlock);
    off_t end = st.st_size;
    while (end > 0 && !full()) {
        const auto n = static_cast<std::size_t>(std::min<off_t>(end, static_cast<off_t>(block.size())));
        end -= static_cast<off_t>(n);
        if (read_full(fd.get(), block.data(), n, end) != static_cast<ssize_t>(n))
            return report("history not read from", errno ? errno : EIO);
        std::size_t stop = n;  // the piece of the block still to take, [0, stop)
        while (stop > 0 && !full()) {
            const void* nl = ::memrchr(block.data(), '\n', stop);
            const std::size_t from =
                nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - block.data()) + 1 : 0;
            line.add_front(std::string_view(block.data() + from, stop - from));
            if (!nl) break;
            finish();
            stop = from - 1;
        }
    }
    if (end == 0 && !full()) finish();  // the file's first line
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) history.add(*it);
}

const std::vector<std::string>& HistoryFile::entries() {
    const Fd fd(open_to_read());
    if (!fd.ok()) {
        saved_.clear();  // gone, or refused: nothing of it is offered any more
        saved_end_ = 0;
        return saved_;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return saved_;
    // Between trims the file is only appended to: what was read stays as it was, and only the
    // lines after it are new. A trim (a new file at the name) or a file cut shorter is read
    // again from its start.
    char before = '\n';
    const bool same = saved_end_ > 0 && st.st_dev == saved_device_ && st.st_ino == saved_inode_ &&
                      st.st_size >= saved_end_ && read_full(fd.get(), &before, 1, saved_end_ - 1) == 1 &&
                      before == '\n';
    if (!same) {
        saved_.clear();
        saved_end_ = 0;
    }
    std::vector<std::string> more;
    off_t next = saved_end_;
    if (!for_each_entry(
            fd.get(), saved_end_, [&](std::string_view e) { more.emplace_back(e); }, next))
        return saved_;
    saved_.insert(saved_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    saved_device_ = st.st_dev;
    saved_inode_ = st.st_ino;
    saved_end_ = next;
    return saved_;
}

void HistoryFile::append(std::string_view line) {
    if (off_ || !storable(line)) return;
    std::string entry(line);
    entry += '\n';
    const auto until = Clock::now() + std::chrono::milliseconds(kHistoryLockWaitMs);
    // A trim in another shell between the open and the lock puts a new file at the name: then
    // the entry goes to that one. Each trim leaves thousands of entries to go before the next,
    // so this ends; past the wait the entry is written without the lock.
    for (;;) {
        // The folder is looked up once: the file and a trim's new file are named in it alone.
        Fd dir = open_dir();
        if (!dir.ok() && !off_ && errno == ENOENT) {
            if (!make_parent_folders(path_)) return report("history not saved to", errno);
            dir = open_dir();
        }
        if (off_) return;
        if (!dir.ok()) return report("history not saved to", errno);
        const Fd fd(::openat(dir.get(), name_.c_str(), O_RDWR | O_APPEND | O_CREAT | kOpenFlags, 0600));
        if (!fd.ok()) {
            if (errno == ELOOP) return refuse("is a symbolic link");
            return report("history not saved to", errno);
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return report("history not saved to", errno);
        if (const std::string_view why = unfit(st); !why.empty()) return refuse(why);
        // Each writer has the file to itself: an append that fails part-way can be taken back,
        // and no two entries are written at once. Without the lock, after a while, the line is
        // still written: losing it to a trim is less bad than hanging the shell.
        const bool locked = lock(fd.get(), LOCK_EX, until);
        if (locked && !still_at(fd.get(), dir.get(), name_) && Clock::now() < until) continue;
        write_entry(dir.get(), fd.get(), entry, locked);
        return;
    }
}

void HistoryFile::write_entry(int dir, int fd, std::string_view entry, bool locked) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return report("history not saved to", errno);
    off_t size = st.st_size;
    // Bytes after the last line end are an entry cut short (by a full disk, or a write killed
    // part-way): never an entry, and this one must not complete them into one.
    if (locked && size > 0) {
        char last = '\n';
        if (read_full(fd, &last, 1, size - 1) != 1)
            return report("history not saved to", errno ? errno : EIO);
        if (last != '\n') {
            off_t cut = 0;
            if (!after_line_end_from_end(fd, size, 1, cut) || ::ftruncate(fd, cut) != 0)
                return report("history not saved to", errno);
            size = cut;
        }
    }
    std::size_t written = 0;
    if (!write_all(fd, entry, &written)) {
        const int err = errno;
        // Taken back whole: a part of the entry would come back as another command. Without
        // the lock, only while no other shell has written after it.
        struct stat now {};
        if (written > 0 &&
            (locked || (::fstat(fd, &now) == 0 && now.st_size == size + static_cast<off_t>(written))))
            take_back(fd, size);
        return report("history not saved to", err);
    }

    if (known_lines_ >= 0 && st.st_ino == known_inode_ && st.st_dev == known_device_ && size >= known_size_) {
        long long more = 0;
        if (!count_line_ends(fd, known_size_, size, more)) return;
        known_lines_ += more + 1;
    } else {
        // Another shell trimmed since this one last looked: count afresh.
        if (!count_line_ends(fd, 0, size, known_lines_)) {
            known_lines_ = -1;
            return;
        }
        ++known_lines_;
    }
    known_device_ = st.st_dev;
    known_inode_ = st.st_ino;
    known_size_ = size + static_cast<off_t>(entry.size());
    if (locked && known_lines_ > static_cast<long long>(keep_ + keep_ / 5)) trim(dir, fd);
}

void HistoryFile::trim(int dir, int fd) {
    // The lock is held: no entry is half written, and none is added until the new file is in
    // place (a shell waiting for the old file's lock finds the new one at the name).
    off_t from = 0;
    if (!after_line_end_from_end(fd, known_size_, static_cast<long long>(keep_) + 1, from))
        return report("history not trimmed:", errno);
    const off_t size = known_size_;
    const auto copy = [fd, from, size](int out) {
        std::vector<char> block(kReadBlock);
        for (off_t at = from; at < size;) {
            const auto want =
                static_cast<std::size_t>(std::min<off_t>(size - at, static_cast<off_t>(block.size())));
            const ssize_t n = read_full(fd, block.data(), want, at);
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            if (!write_all(out, std::string_view(block.data(), static_cast<std::size_t>(n)))) return false;
            at += n;
        }
        return true;
    };
    if (!replace_file_at_by(dir, name_, copy, Ownership::WriterAlone))
        return report("history not trimmed:", errno);
    struct stat st {};
    if (::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        known_device_ = st.st_dev;
        known_inode_ = st.st_ino;
        known_size_ = size - from;
        known_lines_ = static_cast<long long>(keep_);
    } else {
        known_lines_ = -1;
    }
}
