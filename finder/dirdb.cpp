#include "finder/dirdb.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "finder/scan.h"
#include "shell/drives.h"
#include "shell/globals.h"

namespace {

constexpr std::size_t kReadChunk = 1 << 20;   // bytes asked of read() at once when growing

char drive_letter(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Creates every missing folder of an absolute path, private to the user.
bool make_folders(const std::string& dir) {
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/') continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t default_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool valid_entry(std::string_view line) {
    return line.size() > 1 && line.size() <= kDbEntryMax && line[0] == '/' &&
           std::memchr(line.data(), '\0', line.size()) == nullptr;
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
    if (entry.size() <= 1 || entry.find('\n') != std::string_view::npos) return;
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
}

void DirList::compact(std::size_t raw) {
    // Valid lines move down over skipped ones; every kept line ends with "\n" again. The
    // buffer holds one byte beyond `raw` for the line end of an unterminated last line.
    char* const b = buf_.get();
    std::size_t src = 0;
    std::size_t dst = 0;
    starts_.clear();
    while (src < raw) {
        const void* nl = std::memchr(b + src, '\n', raw - src);
        const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - b) : raw;
        const std::string_view line(b + src, end - src);
        if (valid_entry(line)) {
            if (dst != src) std::memmove(b + dst, b + src, line.size());
            starts_.push_back(dst);
            dst += line.size();
            b[dst++] = '\n';
        }
        src = end + 1;
    }
    used_ = dst;
}

void DirList::parse(std::string_view text) {
    clear();
    reserve(text.size() + 1);
    if (!text.empty()) std::memcpy(buf_.get(), text.data(), text.size());
    compact(text.size());
}

bool DirList::read_fd(int fd) {
    clear();
    struct stat st {};
    const std::size_t hint = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // One byte more than the file, so that reaching the end needs no further growth.
    reserve(hint + 2);
    std::size_t raw = 0;
    for (;;) {
        if (raw + 1 >= cap_) {
            used_ = raw;
            reserve(std::max(kReadChunk, cap_));   // the file grew while being read
        }
        const ssize_t n = ::read(fd, buf_.get() + raw, cap_ - 1 - raw);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            clear();
            return false;
        }
        raw += static_cast<std::size_t>(n);
    }
    compact(raw);
    return true;
}

void showProgress(std::FILE* out, std::string_view text) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(kProgressWidth));
    // Never cut a UTF-8 character in two.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::string field(text.substr(0, n));
    field.resize(static_cast<std::size_t>(kProgressWidth), ' ');
    std::fprintf(out, "\r%s", field.c_str());
    std::fflush(out);
}

std::string db_primary_path(char letter) {
    const std::string root = drive_root(letter);
    if (root.empty()) return {};
    return (root == "/" ? std::string() : root) + "/" + kDbFileName;
}

std::string db_fallback_path(char letter) {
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
    return base + "/" + kDbCacheFolder + "/" + kDbFileName + drive_letter(letter);
}

bool readDirList(const std::string& path, DirList& list) {
    if (path.empty()) return false;
    // Non-blocking, so that a FIFO planted at the name cannot hang the lookup.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) ok = list.read_fd(fd);
    ::close(fd);
    return ok;
}

bool writeDirFile(const std::string& path, const DirList& list) {
    if (path.empty()) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // A file replaced keeps its mode; the name itself is replaced, never a link's target.
    struct stat st {};
    const mode_t mode = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : default_file_mode();
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, list.bytes()) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool writeDirList(char letter, const DirList& list) {
    if (writeDirFile(db_primary_path(letter), list)) return true;
    const std::string fallback = db_fallback_path(letter);
    if (fallback.empty()) return false;
    if (!make_folders(fallback.substr(0, fallback.rfind('/')))) return false;
    return writeDirFile(fallback, list);
}

bool loadDbFile(char letter, DirList& list) {
    if (readDirList(db_primary_path(letter), list)) return true;
    return readDirList(db_fallback_path(letter), list);
}

ScanStatus buildDirList(char letter, DirList& list, std::FILE* out) {
    list.clear();
    const char drive = letter ? drive_letter(letter) : current_drive();
    const Drive* d = drive ? find_drive(drive) : nullptr;
    if (!d) return ScanStatus::NoDrive;
    // A drive whose directory cannot be listed (not mounted, gone) keeps its old database.
    const int fd = ::open(d->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ScanStatus::NoDrive;
    ::close(fd);

    std::fprintf(out, "Scanning drive %c .. .  .\n", d->letter);
    std::fflush(out);
    tobreak = 0;
    ScanProgress progress;
    if (::isatty(::fileno(out))) progress = [out](std::string_view dir) { showProgress(out, dir); };
    const bool done = scanTree(d->root, list, progress);
    if (!done || tobreak) {
        showProgress(out, "Aborted!");
        std::fputs("\n", out);
        std::fflush(out);
        return ScanStatus::Aborted;
    }
    showProgress(out, "Done.");
    std::fputs("\n", out);
    std::fflush(out);
    writeDirList(d->letter, list);   // a database that cannot be written is not reported
    return ScanStatus::Done;
}

ScanStatus rescanDir(char letter, std::FILE* out) {
    DirList list;
    return buildDirList(letter, list, out);
}

bool loadDirList(DirList& list, std::FILE* scan_out) {
    list.clear();
    const char drive = current_drive();
    if (!drive || !find_drive(drive)) return false;
    if (loadDbFile(drive, list)) return true;
    return buildDirList(drive, list, scan_out) != ScanStatus::NoDrive;
}
