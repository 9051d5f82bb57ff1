#include "base/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/drives.h"
#include "base/fd.h"
#include "base/globals.h"
#include "base/io.h"
#include "base/unicode.h"

// Space and the codes 9 to 13 (tab, newline, vertical tab, form feed, carriage return), whatever
// the locale.
bool is_ws(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Only ASCII letters change, so the bytes of a UTF-8 sequence compare as they are.
static unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int fold_compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && fold_compare(a, b) == 0;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && fold_compare(s.substr(0, prefix.size()), prefix) == 0;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return out;
}

std::string left_just(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_ws(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string right_trim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && is_ws(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string trim(std::string_view s) { return right_trim(left_just(s)); }

void rid_quotes(std::string& s) { std::erase(s, '"'); }

// Double quotes are dropped, and a single quote between them is plain text. Outside them a
// single-quoted stretch is copied whole, even with a double quote in it: 'a b'c gives a bc. A
// single quote with no partner stays, as in it's.
std::string unquote_path(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool in_double = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            in_double = !in_double;
        } else if (c == '\'' && !in_double) {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) {
                out.push_back(c);
            } else {
                out.append(text.substr(i + 1, close - i - 1));
                i = close;
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int odd_quote(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '"') % 2); }

int ridspace_count(std::string_view s) {
    return static_cast<int>(s.size() - std::count(s.begin(), s.end(), ' '));
}

std::string sh_word(std::string_view text) {
    bool plain = !text.empty();
    for (const unsigned char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
                          c == '@' || c == '%' || c >= 128;
        if (!safe) plain = false;
    }
    if (plain) return std::string(text);
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

std::string get_first_token(std::string_view line) {
    // A quoted first token loses its quotes and may hold spaces. With no closing quote the rest of
    // the line is the token, provided at least two characters follow the quote.
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        if (close != std::string_view::npos) return std::string(line.substr(1, close - 1));
        if (line.size() > 2) return std::string(line.substr(1));
        return {};
    }
    std::size_t i = 0;
    while (i < line.size() && is_ws(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_ws(line[j])) ++j;
    return std::string(line.substr(i, j - i));
}

std::vector<std::string> space_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size() && is_ws(static_cast<unsigned char>(text[i]))) ++i;  // as left_just
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i == text.size()) break;
        std::size_t j = text.find(' ', i);
        if (j == std::string_view::npos) j = text.size();
        words.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string get_last_token(std::string_view line) {
    if (line.empty()) return {};
    if (line.back() != '"') {
        const std::size_t sp = line.rfind(' ');
        return std::string(sp == std::string_view::npos ? line : line.substr(sp + 1));
    }
    if (line.size() >= 2) {
        // The search starts before the closing quote, and the result keeps both quotes: copy "a b"
        // gives "a b" with them.
        const std::size_t open = line.rfind('"', line.size() - 2);
        if (open != std::string_view::npos) return std::string(line.substr(open));
    }
    const std::size_t sp = line.rfind(' ', line.size() - 1);
    return std::string(sp == std::string_view::npos ? line : line.substr(sp + 1));
}

std::string get_cwd() {
    // getcwd allocates as much as the path needs; it fails when the directory was removed.
    char* buf = ::getcwd(nullptr, 0);
    // Empty stands for failure: Drives::remember ignores it, and Drives::drive_of finds no drive
    // for it.
    if (buf == nullptr) return {};
    std::string out(buf);
    std::free(buf);
    return out;
}

// The path holds a backslash, is no drive form, and names a directory with the backslash
// taken as part of a name.
static bool literal_backslash_dir(const Drives& drives, std::string_view path) {
    if (path.find('\\') == std::string_view::npos) return false;
    if (path.size() >= 2 && path[1] == ':' && drives.find(path[0]) != nullptr) return false;
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int changedir(Drives& drives, std::string_view path) {
    if (path.empty()) return -1;
    // A backslash separates, but one can also belong to a name: a directory of that very name
    // is entered as it stands.
    if (literal_backslash_dir(drives, path)) return drives.enter(std::string(path));
    const std::optional<std::string> target = drives.resolve(path);
    if (!target || target->empty()) return -1;
    // "X:" alone changes only the drive: back to where the user last was on it.
    if (path.size() == 2 && path[1] == ':' && drives.find(path[0]) != nullptr) {
        return drives.change_to(path[0]);
    }
    return drives.enter(*target);
}

int names_directory(const Drives& drives, std::string_view name) {
    std::string copy = unquote_path(name);
    if (copy.empty()) return 0;
    // One trailing separator goes first, or "src\" would be looked up as a name that contains a
    // backslash. A separator alone counts as a directory without a lookup.
    if (copy.back() == '\\' || copy.back() == '/') {
        if (copy.size() == 1) return 1;
        copy.pop_back();
    }
    if (literal_backslash_dir(drives, copy)) return 1;
    const std::optional<std::string> target = drives.resolve(copy);
    if (!target || target->empty()) return 0;
    struct stat st {};
    return ::stat(target->c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

void strsort(std::vector<std::string>& items) {
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        return unicode::fold_compare(a, b) < 0;
    });
}

std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x20 || b0 == 0x7F) {
            out += '^';
            out += static_cast<char>(b0 ^ 0x40);
            ++i;
            continue;
        }
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        std::size_t n = 0;
        char32_t v = 0, min = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            v = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            v = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            v = b0 & 0x07;
            min = 0x10000;
        }
        bool ok = n != 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const unsigned char b = static_cast<unsigned char>(text[i + k]);
            ok = (b & 0xC0) == 0x80;
            v = (v << 6) | (b & 0x3F);
        }
        ok = ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
        if (ok && v >= 0xA0) {
            out.append(text.substr(i, n));
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD: not UTF-8, or a C1 control (taken whole)
        }
        i += ok ? n : 1;
    }
    return out;
}

std::string for_stdout(std::string_view text) {
    return ::isatty(STDOUT_FILENO) ? visible(text) : std::string(text);
}

void err_printf(const char* format, ...) {
    // stdout may be buffered, so text printed earlier is pushed out before the message to keep the
    // two in order.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void report_system_error(std::string_view what, int err) {
    err_printf("kestrune: %s: %s\n", visible(what).c_str(), std::strerror(err));
}

namespace {

constexpr std::size_t kTempRandomChars = 6;  // letters or digits that make a temporary name unique
constexpr int kTempNameTries = 100;          // names tried before a temporary file is given up

bool all_alnum(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// What a name of the folder is to the writes of `base`: no temporary file of it; one named
// ".BASE.XXXXXX" (by a writer that did not say who it was); or ".BASE.PID.XXXXXX", whose
// writer's process id is `pid`.
struct TempOf {
    bool temp = false;
    pid_t pid = 0;
};

TempOf temp_of(std::string_view name, std::string_view base) {
    if (name.size() < base.size() + 2 + kTempRandomChars || name[0] != '.' ||
        name.substr(1, base.size()) != base || name[base.size() + 1] != '.')
        return {};
    const std::string_view rest = name.substr(base.size() + 2);
    if (rest.size() == kTempRandomChars) return {all_alnum(rest), 0};
    const std::size_t dot = rest.size() - kTempRandomChars - 1;
    if (rest[dot] != '.' || !all_alnum(rest.substr(dot + 1))) return {};
    const std::string_view digits = rest.substr(0, dot);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    pid_t pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    return {true, pid};
}

// True when the writer that made a temporary file can no longer be writing it: it is older
// than any write takes, or the process named in it is gone.
bool stale_temp(const TempOf& t, const struct stat& st, time_t now) {
    if (now - st.st_mtime >= kStaleTempSeconds) return true;
    return t.pid > 0 && t.pid != ::getpid() && ::kill(t.pid, 0) != 0 && errno == ESRCH;
}

// Removes what killed writes of `base` left in the folder: the caller's own regular temporary
// files whose writer cannot still be at work. Done first, as they may be what fills the disk.
void remove_stale_temps(int dir_fd, std::string_view base) {
    // A description of its own: a listing must not move the offset of the caller's descriptor.
    const int lfd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lfd < 0) return;
    DIR* d = ::fdopendir(lfd);
    if (!d) {
        ::close(lfd);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const TempOf t = temp_of(e->d_name, base);
        if (!t.temp) continue;
        struct stat st {};
        if (::fstatat(lfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || !stale_temp(t, st, now))
            continue;
        ::unlinkat(lfd, e->d_name, 0);
    }
    ::closedir(d);
}

// ".BASE.PID.XXXXXX" with fresh random letters and digits.
std::string temp_name(std::string_view base) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kTempRandomChars] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) ^
                               (static_cast<unsigned long long>(ts.tv_sec) << 20) ^
                               reinterpret_cast<std::uintptr_t>(&ts);
        for (unsigned char& b : bytes) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            b = static_cast<unsigned char>(x >> 56);
        }
    }
    std::string name = "." + std::string(base) + "." + std::to_string(::getpid()) + ".";
    for (unsigned char b : bytes) name += kChars[b % (sizeof kChars - 1)];
    return name;
}

// A new file in the folder that is not yet the target: unnamed (`temp` empty) or under a
// temporary name.
struct NewFile {
    Fd fd;
    std::string temp;
};

// Whether an unnamed file can be given a name later: through /proc/self/fd, or for root by
// its descriptor alone.
bool can_link_unnamed() { return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0; }

bool open_new_file(int dir_fd, std::string_view base, NewFile& file) {
    if (can_link_unnamed()) {
        file.fd.reset(::openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (file.fd.ok()) return true;
        // A file system without unnamed files takes a named one; any other error is final.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return false;
    }
    for (int i = 0; i < kTempNameTries; ++i) {
        file.temp = temp_name(base);
        file.fd.reset(::openat(dir_fd, file.temp.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (file.fd.ok()) return true;
        if (errno != EEXIST) break;
    }
    file.temp.clear();
    return false;
}

// Gives an unnamed file its temporary name, just before the rename.
bool link_new_file(int dir_fd, std::string_view base, NewFile& file) {
    const std::string by_proc = "/proc/self/fd/" + std::to_string(file.fd.get());
    for (int i = 0; i < kTempNameTries; ++i) {
        const std::string temp = temp_name(base);
        int rc = ::linkat(AT_FDCWD, by_proc.c_str(), dir_fd, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (rc != 0 && errno != EEXIST) rc = ::linkat(file.fd.get(), "", dir_fd, temp.c_str(), AT_EMPTY_PATH);
        if (rc == 0) {
            file.temp = temp;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view content, Ownership ownership) {
    return replace_file_by(
        path, [content](int fd) { return write_all(fd, content); }, ownership);
}

bool replace_file_by(const std::string& path, const std::function<bool(int fd)>& fill, Ownership ownership) {
    const ParentFolder parent = open_parent(path);
    if (parent.name.empty()) {
        errno = EISDIR;
        return false;
    }
    if (!parent.dir.ok()) return false;
    return replace_file_at_by(parent.dir.get(), parent.name, fill, ownership);
}

bool replace_file_at(int dir_fd, const std::string& name, std::string_view content, Ownership ownership,
                     mode_t withheld) {
    return replace_file_at_by(
        dir_fd, name, [content](int fd) { return write_all(fd, content); }, ownership, withheld);
}

bool replace_file_at_by(int dir_fd, const std::string& name, const std::function<bool(int fd)>& fill,
                        Ownership ownership, mode_t withheld, bool durable) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    remove_stale_temps(dir_fd, name);
    NewFile file;
    if (!open_new_file(dir_fd, name, file)) return false;

    // The new file's mode and owner. Only a file of the caller's own lends its mode (and its
    // group); a file someone else planted lends nothing, unless root is asked to keep it that
    // user's, when its mode only narrows the default. Set-id and sticky bits never carry over.
    const uid_t me = ::geteuid();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st {};
    const bool had = ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    const bool own = had && st.st_uid == me;
    const int fd = file.fd.get();
    if (own || (had && me == 0 && ownership == Ownership::KeepOld)) {
        mode = own ? (st.st_mode & 0777) : (mode & st.st_mode);
        // A group not taken over must not get the old group's rights.
        if (::fchown(fd, own ? static_cast<uid_t>(-1) : st.st_uid, st.st_gid) != 0)
            mode &= ~static_cast<mode_t>(0070);
    }
    if (ownership == Ownership::WriterAlone) mode &= 0700;
    mode &= ~withheld;
    bool ok = ::fchmod(fd, mode) == 0 && fill(fd);
    ok = ok && (!durable || ::fsync(fd) == 0);
    ok = ok && (!file.temp.empty() || link_new_file(dir_fd, name, file));
    int err = ok ? 0 : errno;
    if (::close(file.fd.release()) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dir_fd, file.temp.c_str(), dir_fd, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        if (!file.temp.empty()) ::unlinkat(dir_fd, file.temp.c_str(), 0);
        errno = err;
    }
    return ok;
}

std::string fold_home(std::string_view text, std::string_view home) {
    // An empty home would match at every position without moving i, and the loop would never end.
    if (home.empty()) return std::string(text);
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Each occurrence is folded, wherever it stands and in either ASCII case: with home
        // "/home/me", "cd /home/me/src" gives "cd ~/src".
        if (i + home.size() <= text.size() && iequals(text.substr(i, home.size()), home)) {
            out.push_back('~');
            i += home.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::optional<std::string> read_small_file(const char* path) {
    const Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return std::nullopt;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read_some(fd.get(), buf, sizeof buf);
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
    }
}
