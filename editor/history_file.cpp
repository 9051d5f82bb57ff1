#include "editor/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/globals.h"
#include "base/user_files.h"
#include "base/util.h"

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// O_NOFOLLOW: a link planted at the name is never followed. O_NONBLOCK: a FIFO there cannot
// keep the shell waiting; it is refused once it is seen for what it is.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A line the file can hold as one entry that reads back as the same line.
bool storable(std::string_view line) {
    return !line.empty() && line.size() <= kLineMax && line.find('\n') == std::string_view::npos &&
           line.find('\0') == std::string_view::npos;
}

// Takes the lock, waiting a bounded time: a shell that holds it for long must not hang this one.
bool lock(int fd, int how) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(kHistoryLockWaitMs);
    for (;;) {
        if (::flock(fd, how | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The descriptor is still the file at the name: a trim in another shell renames a new file
// over it, and a line written to the old one would be lost.
bool still_at(int fd, const std::string& path) {
    struct stat open_st {
    }, name_st{};
    return ::fstat(fd, &open_st) == 0 && ::lstat(path.c_str(), &name_st) == 0 &&
           open_st.st_dev == name_st.st_dev && open_st.st_ino == name_st.st_ino;
}

bool read_all(int fd, std::string& out) {
    out.clear();
    char buf[kReadBlock];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

bool read_at(int fd, char* buf, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, buf, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buf += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Lines of the text: its line ends, and one more for a last line without one.
long long count_lines(std::string_view text) {
    long long n = std::count(text.begin(), text.end(), '\n');
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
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

HistoryFile::HistoryFile(std::string path, std::size_t keep) : path_(std::move(path)), keep_(keep) {}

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

// Why the file at an open descriptor may not be used as the history, or "".
std::string_view unfit(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (st.st_uid != ::geteuid()) return "belongs to another user";
    return "";
}

}  // namespace

void HistoryFile::load_into(History& history) {
    if (off_) return;
    const Fd fd(::open(path_.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.ok()) {
        if (errno == ELOOP)
            refuse("is a symbolic link");
        else if (errno != ENOENT && errno != ENOTDIR)
            report("history not read from", errno);
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return report("history not read from", errno);
    if (const std::string_view why = unfit(st); !why.empty()) return refuse(why);

    // Newest first, read block by block from the end; consecutive duplicates kept once, as
    // the history itself keeps them. A line is gathered backwards, byte by byte, up to the
    // line end before it; one longer than a history row is passed over without being kept.
    std::vector<std::string> newest;
    std::string line;  // reversed
    bool too_long = false;
    const auto finish = [&] {
        if (!too_long) {
            std::reverse(line.begin(), line.end());
            if (storable(line) && (newest.empty() || newest.back() != line)) newest.push_back(line);
        }
        line.clear();
        too_long = false;
    };
    const auto full = [&] { return newest.size() >= static_cast<std::size_t>(kHistoryMax); };
    std::string block;
    off_t end = st.st_size;
    while (end > 0 && !full()) {
        const std::size_t n = static_cast<std::size_t>(std::min<off_t>(end, kReadBlock));
        end -= static_cast<off_t>(n);
        block.resize(n);
        if (!read_at(fd.get(), block.data(), n, end))
            return report("history not read from", errno ? errno : EIO);
        for (std::size_t i = n; i-- > 0 && !full();) {
            if (block[i] == '\n') {
                finish();
            } else if (!too_long) {
                line.push_back(block[i]);
                if (line.size() > kLineMax) {
                    too_long = true;
                    line.clear();
                }
            }
        }
    }
    if (end == 0 && !full()) finish();  // the file's first line
    for (auto it = newest.rbegin(); it != newest.rend(); ++it) history.add(*it);
}

std::vector<std::string> HistoryFile::entries() {
    std::vector<std::string> out;
    if (off_) return out;
    const Fd fd(::open(path_.c_str(), O_RDONLY | kOpenFlags));
    if (!fd.ok()) {
        if (errno == ELOOP) refuse("is a symbolic link");
        return out;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return out;
    if (const std::string_view why = unfit(st); !why.empty()) {
        refuse(why);
        return out;
    }
    std::string text;
    if (!read_all(fd.get(), text)) return out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + from, end - from);
        if (storable(line)) out.emplace_back(line);
        from = end + 1;
    }
    return out;
}

void HistoryFile::append(std::string_view line) {
    if (off_ || !storable(line)) return;
    // A trim in another shell between the open and the lock replaces the file: then again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        int raw = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | kOpenFlags, 0600);
        if (raw < 0 && errno == ENOENT) {
            if (!make_parent_folders(path_)) return report("history not saved to", errno);
            raw = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | kOpenFlags, 0600);
        }
        const Fd fd(raw);
        if (!fd.ok()) {
            if (errno == ELOOP) return refuse("is a symbolic link");
            return report("history not saved to", errno);
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return report("history not saved to", errno);
        if (const std::string_view why = unfit(st); !why.empty()) return refuse(why);
        // Appends share the lock; only a trim takes it alone. Without it, after a while, the
        // line is still written: losing it to a trim is less bad than hanging the shell.
        const bool locked = lock(fd.get(), LOCK_SH);
        if (locked && !still_at(fd.get(), path_)) continue;
        if (::fstat(fd.get(), &st) != 0) return report("history not saved to", errno);

        std::string entry;
        // A line cut short by a full disk has no line end; this entry must not join it.
        char last = '\n';
        if (st.st_size > 0 && !read_at(fd.get(), &last, 1, st.st_size - 1)) last = '\n';
        if (last != '\n') entry += '\n';
        entry.append(line);
        entry += '\n';
        ssize_t n;
        do {
            n = ::write(fd.get(), entry.data(), entry.size());
        } while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(entry.size()))
            return report("history not saved to", n < 0 ? errno : ENOSPC);

        if (known_lines_ >= 0 && st.st_size == known_size_) {
            known_lines_ += last != '\n' ? 2 : 1;
            known_size_ = st.st_size + static_cast<off_t>(entry.size());
        } else {
            // Another shell wrote or trimmed since this one last looked: count afresh.
            std::string all;
            if (!read_all(fd.get(), all)) return;
            known_lines_ = count_lines(all);
            known_size_ = static_cast<off_t>(all.size());
        }
        const auto limit = static_cast<long long>(keep_ + keep_ / 5);
        if (known_lines_ > limit) {
            if (locked) ::flock(fd.get(), LOCK_UN);
            trim();
        }
        return;
    }
}

void HistoryFile::trim() {
    const auto limit = static_cast<long long>(keep_ + keep_ / 5);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Fd fd(::open(path_.c_str(), O_RDONLY | kOpenFlags));
        if (!fd.ok()) return;
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !unfit(st).empty()) return;
        // Alone: no append is half done, and none starts until the new file is in place. Two
        // shells never trim at once; one that cannot get the lock tries at a later entry.
        if (!lock(fd.get(), LOCK_EX)) return;
        if (!still_at(fd.get(), path_)) continue;
        std::string all;
        if (!read_all(fd.get(), all)) return;
        const long long lines = count_lines(all);
        known_lines_ = lines;
        known_size_ = static_cast<off_t>(all.size());
        if (lines <= limit) return;  // another shell has just trimmed it
        // The start of the newest keep_ lines.
        std::size_t from = all.size();
        if (from > 0 && all[from - 1] == '\n') --from;
        std::size_t found = 0;
        while (from > 0) {
            if (all[from - 1] == '\n' && ++found == keep_) break;
            --from;
        }
        const std::string_view kept = std::string_view(all).substr(from);
        if (!replace_file(path_, kept, Ownership::WriterAlone)) return report("history not trimmed:", errno);
        known_lines_ = count_lines(kept);
        known_size_ = static_cast<off_t>(kept.size());
        return;
    }
}
