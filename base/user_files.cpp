/*
 * Builds the paths of the shell's own files from environment variables, creates the folders above
 * them and makes relative paths absolute; it never opens the files.
 */
#include "base/user_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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
