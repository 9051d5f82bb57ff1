#include "complete/candidates.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "complete/token.h"
#include "shell/drives.h"
#include "shell/util.h"

namespace {

unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool has_control(std::string_view s) {
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return true;
    }
    return false;
}

// Closes the directory stream however the scan ends.
struct DirCloser {
    DIR* d;
    ~DirCloser() { if (d != nullptr) ::closedir(d); }
};

// Calls sink(candidate) for every entry that passes the filter; `cand` is reused for each one,
// so the scan allocates nothing per entry itself.
template <class Sink>
bool scan(const std::string& path, const EntryFilter& f, Sink&& sink) {
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return false;
    DirCloser closer{d};
    const int fd = ::dirfd(d);
    const std::size_t need = f.name.size();
    const unsigned char first = need > 0 ? fold(f.name[0]) : 0;
    std::string cand;
    while (const dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (need > 0 && fold(n[0]) != first) continue;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        const std::string_view name(n, std::strlen(n));
        if (!name_matches(name, f.name)) continue;
        if (f.blanks != BlankRule::any) {
            const bool blank = name.find(' ') != std::string_view::npos;
            if (blank != (f.blanks == BlankRule::with)) continue;
        }
        if (has_control(name)) continue;
        bool dir = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            dir = ::fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (f.dirs_only && !dir) continue;
        cand.assign(name);
        if (dir) cand.push_back('/');
        sink(cand);
    }
    return true;
}

}  // namespace

std::string completion_dir(std::string_view dir_part) {
    if (dir_part.empty()) return ".";
    if (dir_part == "/") return "/";
    const std::optional<std::string> p = resolve_drive_path(dir_part);
    if (!p) return {};
    return *p;
}

bool list_candidates(const std::string& path, const EntryFilter& filter, std::vector<std::string>& out) {
    return scan(path, filter, [&](const std::string& c) { out.push_back(c); });
}

bool pick_common(const std::string& path, const EntryFilter& filter, CommonPick& out) {
    out = CommonPick{};
    return scan(path, filter, [&](const std::string& c) {
        if (out.count++ == 0) {
            out.first = c;
            out.common = c.size();
            return;
        }
        std::size_t k = 0;
        const std::size_t limit = std::min(out.common, c.size());
        while (k < limit && fold(c[k]) == fold(out.first[k])) ++k;
        out.common = k;
        // The first in a stable sort: the smallest, the earliest of equals.
        if (fold_compare(c, out.first) < 0) out.first = c;
    });
}
