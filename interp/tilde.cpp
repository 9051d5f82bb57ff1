#include "interp/tilde.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/util.h"

namespace {

// Program extensions tried after the name itself, in order.
constexpr const char* kProgramExtensions[] = {".com", ".exe", ".cmd", ".class"};
// Search path used when PATH is unset, as the C library's exec functions do.
constexpr const char kDefaultPath[] = "/bin:/usr/bin";

const char kInvalidPid[] =
    "Invalid PID! Use the OS/2 command \"pstat/c\" to get a list of running processes.\n";

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The bare name must be a program; a name with a program extension only has to be readable.
bool usable(const std::string& path, bool bare) {
    return regular_file(path) && ::access(path.c_str(), bare ? X_OK : R_OK) == 0;
}

bool ends_with_extension(std::string_view name) {
    if (name.size() <= 4) return false;
    for (const char* ext : kProgramExtensions) {
        const std::string_view e(ext);
        if (name.size() > e.size() && name.substr(name.size() - e.size()) == e) return true;
    }
    return false;
}

std::vector<std::string> path_dirs() {
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : kDefaultPath;
    std::vector<std::string> dirs;
    for (;;) {
        const std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        dirs.push_back(dir.empty() ? "." : dir);   // an empty entry is the current directory
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return dirs;
}

// A found relative path completed into the absolute one that names the same file.
std::string absolute(std::string found) {
    if (!found.empty() && found[0] == '/') return found;
    while (found.size() > 2 && found[0] == '.' && found[1] == '/') found.erase(0, 2);
    const std::string cwd = get_cwd();
    if (cwd.empty()) return found;
    return cwd == "/" ? "/" + found : cwd + "/" + found;
}

}  // namespace

std::string twiddle_sub(std::string_view text) {
    const std::size_t first = text.find('~');
    if (first == std::string_view::npos) return std::string(text);
    // A tilde that only ends a word (a backup file name) is left alone without asking for HOME.
    if (text.size() >= 2 && first == text.size() - 1 && text[first - 1] != ' ') return std::string(text);
    const char* home_env = std::getenv("HOME");
    if (home_env == nullptr || *home_env == '\0') {
        err_printf("Cannot process ~ - HOME undefined\n");
        return std::string(text);
    }
    const std::string_view home(home_env);
    const bool home_ends_in_sep = is_sep(home.back());
    std::string out;
    out.reserve(text.size() + home.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~' && (i == 0 || text[i - 1] == ' ')) {
            out.append(home);
            const bool next_is_sep = i + 1 < text.size() && is_sep(text[i + 1]);
            if (!next_is_sep && !home_ends_in_sep) out.push_back('/');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

int locate_pathed_executable(std::string& name) {
    if (name.empty()) return 0;
    // Candidates in the order they are tried: the name itself, then with each extension.
    std::vector<std::pair<std::string, bool>> candidates;
    if (ends_with_extension(name)) {
        candidates.emplace_back(name, false);
    } else {
        candidates.emplace_back(name, true);
        for (const char* ext : kProgramExtensions) candidates.emplace_back(name + ext, false);
    }
    // The current directory with every candidate before the search path with any of them.
    for (const auto& [candidate, bare] : candidates) {
        if (usable(candidate, bare)) {
            name = absolute(candidate);
            return 1;
        }
    }
    // A name with a directory part is used as it is; only a plain name is searched for.
    if (name.find('/') != std::string::npos) return 0;
    const std::vector<std::string> dirs = path_dirs();
    for (const auto& [candidate, bare] : candidates) {
        for (const std::string& dir : dirs) {
            std::string full = dir;
            if (full.back() != '/') full.push_back('/');
            full += candidate;
            if (usable(full, bare)) {
                name = absolute(full);
                return 1;
            }
        }
    }
    return 0;
}

void kill_process(std::string_view arg) {
    const std::string text(arg);
    const int base = text.find('x') != std::string::npos ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, base);
    // No number, one out of range, or 0 and below (a process group or every process) are all
    // refused: kill() would signal far more than the one process the user named.
    const bool valid = end != text.c_str() && errno != ERANGE && pid > 0 && pid <= INT32_MAX;
    if (!valid) {
        std::fputs(kInvalidPid, stdout);
    } else if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
        std::fputs("Process successfully killed.\n", stdout);
    } else if (errno == ESRCH) {
        std::fputs(kInvalidPid, stdout);
    }
    std::fflush(stdout);
}
