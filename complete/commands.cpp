/*
 * Builds the sorted name lists for completing commands and variables. PathPrograms::names() splits
 * PATH into directories and has refresh() compare each one's identity and times with those kept,
 * reading it again through programs_in() when they differ. The merged list is rebuilt only when a
 * refresh reports a change, and the caller gets a reference to it, so a later call may alter what
 * it sees. environment_names() keeps nothing and walks environ on each call.
 */
#include "complete/commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/search_path.h"
#include "base/util.h"
#include "complete/dir_cache.h"

extern char** environ;

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool name_char(char c, bool first) {
    const auto u = static_cast<unsigned char>(c);
    if (u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
    return !first && u >= '0' && u <= '9';
}

// The regular files of the directory open on `fd` that the user may execute, as the
// executable search tests them (the target of a link counts).
std::vector<std::string> programs_in(int fd) {
    std::vector<std::string> out;
    DIR* d = ::fdopendir(fd);
    // A successful fdopendir takes over `fd` and closedir closes it; on failure it is still ours
    // to close. Either way the caller must not use it again.
    if (d == nullptr) {
        ::close(fd);
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        // Saves a stat for plain directories; links and unknown types go on to fstatat, which
        // follows links.
        if (e->d_type == DT_DIR) continue;
        struct stat st {};
        if (::fstatat(fd, n, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        // Without any execute bit no one may run it, root included: the mode says so at no cost.
        if ((st.st_mode & 0111) == 0 || ::faccessat(fd, n, X_OK, 0) != 0) continue;
        out.emplace_back(n);
    }
    ::closedir(d);
    return out;
}

}  // namespace

bool PathPrograms::refresh(Dir& d) {
    struct stat st {};
    if (d.known && ::stat(d.path.c_str(), &st) == 0 && st.st_dev == d.dev && st.st_ino == d.ino &&
        same_time(st.st_mtim, d.mtime) && same_time(st.st_ctim, d.ctime))
        return false;
    struct timespec read_start {};
    ::clock_gettime(CLOCK_REALTIME, &read_start);
    // Noted before the clear: a directory that cannot be opened counts as changed only if it had
    // names to lose, so a missing one does not force a merge on every call.
    const bool had = !d.programs.empty();
    d.known = false;
    d.programs.clear();
    ++reads_;
    const int fd = ::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return had;  // read again next time: it may appear
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return had;
    }
    // A directory changed within the clock's granularity could change again unseen: kept only
    // when older.
    d.known = trusted_for_cache(fd, st, read_start);
    // Taken from the open descriptor, so they describe the very directory that is read, even if
    // the path now leads elsewhere.
    d.dev = st.st_dev;
    d.ino = st.st_ino;
    d.mtime = st.st_mtim;
    d.ctime = st.st_ctim;
    d.programs = programs_in(fd);
    return true;
}

const std::vector<std::string>& PathPrograms::names() {
    reads_ = 0;
    const char* env = std::getenv("PATH");
    const std::string value = env ? env : kDefaultSearchPath;
    bool changed = false;
    if (!have_path_ || value != path_value_) {
        path_value_ = value;
        have_path_ = true;
        dirs_.clear();
        for (std::string& p : split_search_path(value)) {
            Dir d;
            d.path = std::move(p);
            dirs_.push_back(std::move(d));
        }
        changed = true;
    }
    // refresh() stands left of the ||, so a change in one directory does not skip the check of the
    // rest.
    for (Dir& d : dirs_) changed = refresh(d) || changed;
    if (changed) {
        ++generation_;
        merged_.clear();
        for (const Dir& d : dirs_) merged_.insert(merged_.end(), d.programs.begin(), d.programs.end());
        // unique drops only neighbours, so equal names are brought together first: "ls" from two
        // directories stays once.
        std::sort(merged_.begin(), merged_.end());
        merged_.erase(std::unique(merged_.begin(), merged_.end()), merged_.end());
        strsort(merged_);
    }
    return merged_;
}

std::vector<std::string> environment_names() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq == nullptr || eq == *e) continue;
        const std::string name(*e, static_cast<std::size_t>(eq - *e));
        bool ok = true;
        // "A1" passes, while "1A" stops at its first character.
        for (std::size_t i = 0; i < name.size() && ok; ++i) ok = name_char(name[i], i == 0);
        if (ok) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    strsort(out);
    return out;
}
