#include "base/user_files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "base/util.h"

std::string user_file(const char* xdg_var, std::string_view fallback, std::string_view relative) {
    // A relative value is invalid by the XDG rules and is passed over.
    if (const char* xdg = std::getenv(xdg_var); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/" + std::string(relative);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return "";
    return std::string(home) + "/" + std::string(fallback) + "/" + std::string(relative);
}

std::string default_settings_path() { return user_file("XDG_CONFIG_HOME", ".config", "kestrune/settings"); }

bool make_parent_folders(const std::string& path) {
    const std::size_t last = path.rfind('/');
    if (last == std::string::npos || last == 0) return true;
    // Each slash after the first character ends one folder: "/a/b/f" makes "/a", then "/a/b", and
    // leaves "f" to the caller. Parents come first because mkdir makes a single level.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
         slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) continue;
        // A folder above that cannot be written may still hold the one below.
        struct stat st {};
        if (errno == EACCES && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return false;
    }
    return true;
}

std::string absolute_path(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    const std::string here = get_cwd();
    // When the current directory cannot be read the path comes back relative, rather than as "/"
    // plus the name, which would mean another file.
    return here.empty() ? path : here + "/" + path;
}

namespace {

// Links followed on the way to a file, as for the kernel's own path walk.
constexpr int kTrustedLinksMax = 40;

// The user's own group: named like the user, the user's primary group, no other member named.
bool own_group(gid_t gid) {
    const uid_t uid = ::geteuid();
    const passwd* pw = ::getpwuid(uid);
    if (pw == nullptr || pw->pw_gid != gid) return false;
    const std::string user = pw->pw_name;
    const group* gr = ::getgrgid(gid);
    if (gr == nullptr || user != gr->gr_name) return false;
    for (char** m = gr->gr_mem; m != nullptr && *m != nullptr; ++m) {
        if (user != *m) return false;
    }
    return true;
}

// Why a folder or file is not the user's (or root's) alone, or null.
const char* untrusted(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return "belongs to another user";
    // Others may add names to a sticky folder, but not replace one that is not theirs.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return nullptr;
    if ((st.st_mode & S_IWOTH) != 0) return "can be written by anyone";
    if ((st.st_mode & S_IWGRP) != 0 && !own_group(st.st_gid)) return "can be written by other users";
    return nullptr;
}

// The folders walked so far, each open as a path descriptor, with the name it was reached by.
class FolderChain {
public:
    FolderChain() = default;
    ~FolderChain() { drop_to(0); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    void push(int fd, std::string name) { folders_.push_back({fd, std::move(name)}); }
    int top() const { return folders_.back().fd; }
    const std::string& top_name() const { return folders_.back().name; }
    std::size_t size() const { return folders_.size(); }
    void drop_to(std::size_t size) {
        while (folders_.size() > size) {
            ::close(folders_.back().fd);
            folders_.pop_back();
        }
    }

private:
    struct Folder {
        int fd;
        std::string name;
    };
    std::vector<Folder> folders_;
};

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The components of a path, last first, so that the next one is at the back.
void push_components(std::vector<std::string>& pending, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

}  // namespace

namespace {

// The walk of open_trusted_file and open_trusted_folder: `folder` says what the last name is.
int open_trusted(const std::string& given, bool folder, std::string& why) {
    why.clear();
    const std::string path = absolute_path(given);
    if (path.empty() || path[0] != '/') {
        errno = ENOENT;
        return -1;
    }
    const auto refuse_folder = [&](const std::string& name, const char* reason) {
        why = "lies in folder '" + visible(name) + "', which " + reason;
        return -1;
    };
    FolderChain chain;
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    chain.push(root, "/");
    struct stat st {};
    if (::fstat(root, &st) != 0) return -1;
    if (const char* reason = untrusted(st)) return refuse_folder("/", reason);

    std::vector<std::string> pending;
    push_components(pending, path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (chain.size() > 1) chain.drop_to(chain.size() - 1);
            continue;
        }
        const bool last = pending.empty() && !folder;
        const std::string shown = joined(chain.top_name(), name);
        if (::fstatat(chain.top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISLNK(st.st_mode)) {
            // The file itself is never read through a link: its name could be anyone's choice
            // of file. A folder's link is followed when it is the user's or root's.
            if (last) {
                why = "is a symbolic link";
                return -1;
            }
            if (st.st_uid != ::geteuid() && st.st_uid != 0)
                return refuse_folder(shown, "belongs to another user");
            if (++links > kTrustedLinksMax) {
                errno = ELOOP;
                return -1;
            }
            std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
            const ssize_t n = ::readlinkat(chain.top(), name.c_str(), target.data(), target.size());
            if (n < 0) return -1;
            if (static_cast<std::size_t>(n) >= target.size()) {
                errno = ENAMETOOLONG;
                return -1;
            }
            target.resize(static_cast<std::size_t>(n));
            if (!target.empty() && target[0] == '/') chain.drop_to(1);
            push_components(pending, target);
            continue;
        }
        if (last) {
            const int fd = ::openat(chain.top(), name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return -1;
            const char* reason = nullptr;
            if (::fstat(fd, &st) != 0) {
                const int err = errno;
                ::close(fd);
                errno = err;
                return -1;
            }
            if (!S_ISREG(st.st_mode)) {
                reason = "is not a regular file";
            } else {
                reason = untrusted(st);
            }
            if (reason != nullptr) {
                ::close(fd);
                why = reason;
                return -1;
            }
            // Read as any file: a regular file never keeps a read waiting.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        const int fd = ::openat(chain.top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        chain.push(fd, shown);
        if (::fstat(fd, &st) != 0) return -1;
        if (const char* reason = untrusted(st)) return refuse_folder(shown, reason);
    }
    if (!folder) {
        errno = EISDIR;  // the path named a folder
        return -1;
    }
    // The folder itself is the last one walked: its descriptor is kept past the chain.
    return ::fcntl(chain.top(), F_DUPFD_CLOEXEC, 0);
}

}  // namespace

int open_trusted_file(const std::string& path, std::string& why) { return open_trusted(path, false, why); }

int open_trusted_folder(const std::string& path, std::string& why) { return open_trusted(path, true, why); }

const char* why_untrusted(const struct stat& st) { return untrusted(st); }
