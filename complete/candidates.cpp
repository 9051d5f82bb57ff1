#include "complete/candidates.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "base/drives.h"
#include "base/unicode.h"
#include "base/util.h"
#include "complete/dir_cache.h"
#include "complete/token.h"

namespace {

// Closes the directory stream (or, before there is one, the descriptor) however the scan ends.
struct DirCloser {
    DIR* d = nullptr;
    int fd = -1;
    ~DirCloser() {
        if (d != nullptr)
            ::closedir(d);
        else if (fd >= 0)
            ::close(fd);
    }
};

bool is_dir_at(int fd, const char* name) {
    struct stat st {};
    return ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// What a listing entry is, looking at the file only when the listing does not say.
EntryKind entry_kind(int fd, const dirent& e) {
    switch (e.d_type) {
    case DT_DIR: return EntryKind::dir;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: break;
    default: return EntryKind::file;
    }
    struct stat st {};
    if (::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::file;
    if (S_ISLNK(st.st_mode)) return EntryKind::link;
    return S_ISDIR(st.st_mode) ? EntryKind::dir : EntryKind::file;
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Calls sink(candidate) for every entry that passes the filter; `cand` is reused for each one,
// so the scan allocates nothing per entry itself. A directory that has not changed since the
// last read kept its entries is answered from memory.
template <class Sink>
bool scan(DirCache& cache, const std::string& path, const EntryFilter& f, Sink&& sink) {
    struct timespec read_start {};
    ::clock_gettime(CLOCK_REALTIME, &read_start);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DirCloser closer{nullptr, fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;

    std::string cand;
    // `dir` for a link is decided when it is offered: its target may change apart from the
    // directory that holds it.
    auto offer = [&](std::string_view name, EntryKind kind) {
        if (f.blanks != BlankRule::any) {
            const bool blank = name.find(' ') != std::string_view::npos;
            if (blank != (f.blanks == BlankRule::with)) return;
        }
        if (f.dirs_only && kind == EntryKind::file) return;
        cand.assign(name);
        const bool dir = kind == EntryKind::dir || (kind == EntryKind::link && is_dir_at(fd, cand.c_str()));
        if (f.dirs_only && !dir) return;
        if (dir) cand.push_back('/');
        sink(std::as_const(cand));
    };

    const std::string folded = unicode::fold(f.name);
    if (cache.answers(st, folded, f.dirs_only)) {
        for (std::size_t i = 0, n = cache.size(); i < n; ++i) {
            const std::string_view name = cache.name(i);
            if (unicode::folded_prefix(name, folded) != unicode::kNoMatch) offer(name, cache.kind(i));
        }
        return true;
    }

    // The blank rule is left to `offer`, so that the kept entries serve every mode.
    bool keep = trusted_for_cache(fd, st, read_start);
    if (keep)
        cache.begin(st, folded, f.dirs_only);
    else
        cache.clear();
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) return false;
    closer.d = d;
    // An ASCII character folds to its lower case alone: a name that begins with one can match
    // only when that is the fold's first byte. Most names are ruled out by that byte.
    const bool any = folded.empty();
    const char first = any ? '\0' : folded[0];
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (!any && static_cast<unsigned char>(n[0]) < 0x80 && lower_ascii(n[0]) != first) continue;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        const std::string_view name(n, std::strlen(n));
        // A name whose fold goes on past the typed part's inside a character ("ß" for a typed
        // "s") is no match, but it is kept: it matches a longer typed part that a later Tab may
        // ask for from memory.
        const bool matches = unicode::folded_prefix(name, folded) != unicode::kNoMatch;
        if (!matches && !unicode::fold_begins_with(name, folded)) continue;
        const EntryKind kind = entry_kind(fd, *e);
        if (f.dirs_only && kind == EntryKind::file) continue;
        if (keep) keep = cache.add(name, kind);
        if (matches) offer(name, kind);
    }
    if (keep) cache.commit();
    return true;
}

}  // namespace

std::string completion_dir(const Drives& drives, std::string_view dir_part) {
    if (dir_part.empty()) return ".";
    if (dir_part == "/") return "/";
    const std::optional<std::string> p = drives.resolve(dir_part);
    if (!p) return {};
    return *p;
}

bool list_candidates(DirCache& cache, const std::string& path, const EntryFilter& filter,
                     std::vector<std::string>& out) {
    return scan(cache, path, filter, [&](const std::string& c) { out.push_back(c); });
}

bool for_each_candidate(DirCache& cache, const std::string& path, const EntryFilter& filter,
                        const std::function<void(std::string_view)>& each) {
    return scan(cache, path, filter, [&](const std::string& c) { each(c); });
}
