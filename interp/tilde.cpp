#include "interp/tilde.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/search_path.h"
#include "base/util.h"

namespace {

// Program extensions tried after the name itself, in order.
constexpr const char* kProgramExtensions[] = {".com", ".exe", ".cmd", ".class"};
// Room for one password database entry: a start when the system gives no hint, and a bound.
constexpr std::size_t kPasswdBufferMin = 1024;
constexpr std::size_t kPasswdBufferMax = 1 << 20;

const char kInvalidPid[] =
    "Invalid PID! Use the OS/2 command \"pstat/c\" to get a list of running processes.\n";

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_program(const std::string& path) { return regular_file(path) && ::access(path.c_str(), X_OK) == 0; }

bool is_readable_file(const std::string& path) {
    return regular_file(path) && ::access(path.c_str(), R_OK) == 0;
}

bool ends_with_extension(std::string_view name) {
    if (name.size() <= 4) return false;
    for (const char* ext : kProgramExtensions) {
        const std::string_view e(ext);
        if (name.size() > e.size() && name.substr(name.size() - e.size()) == e) return true;
    }
    return false;
}

std::vector<std::string> path_dirs() { return search_path_dirs(); }

// A found relative path completed into the absolute one that names the same file.
std::string absolute(std::string found) {
    if (!found.empty() && found[0] == '/') return found;
    while (found.size() > 2 && found[0] == '.' && found[1] == '/') found.erase(0, 2);
    const std::string cwd = get_cwd();
    if (cwd.empty()) return found;
    return cwd == "/" ? "/" + found : cwd + "/" + found;
}

// The names tried for `name` in order: a name that already ends in a program extension only
// as it is; any other with each extension, after the name itself when `with_bare`.
std::vector<std::string> program_forms(const std::string& name, bool with_bare) {
    if (ends_with_extension(name)) return {name};
    std::vector<std::string> forms;
    if (with_bare) forms.push_back(name);
    for (const char* ext : kProgramExtensions) forms.push_back(name + ext);
    return forms;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// A tilde that begins the text or follows a blank.
bool starts_word(std::string_view text, std::size_t i) { return i == 0 || text[i - 1] == ' '; }

// The user name of "~user" at `tilde`: up to a separator, whitespace or the end.
std::string_view user_name_at(std::string_view text, std::size_t tilde) {
    std::size_t end = tilde + 1;
    while (end < text.size() && !is_sep(text[end]) && !is_ws(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(tilde + 1, end - tilde - 1);
}

// The home directory of a user from the password database, or none.
std::optional<std::string> user_home(std::string_view user) {
    const std::string name(user);
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : kPasswdBufferMin);
    struct passwd pw {};
    struct passwd* result = nullptr;
    for (;;) {
        const int rc = ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &result);
        if (rc != ERANGE || buf.size() >= kPasswdBufferMax) break;
        buf.resize(buf.size() * 2);
    }
    if (result == nullptr || pw.pw_dir == nullptr || *pw.pw_dir == '\0') return std::nullopt;
    return std::string(pw.pw_dir);
}

}  // namespace

std::string twiddle_sub(std::string_view text) {
    const std::size_t first = text.find('~');
    if (first == std::string_view::npos) return std::string(text);
    // A tilde that only ends a word (a backup file name) is left alone without asking for HOME.
    if (text.size() >= 2 && first == text.size() - 1 && text[first - 1] != ' ') return std::string(text);
    // "~user" needs the password database, not HOME; every other tilde asks for HOME.
    bool needs_home = false;
    for (std::size_t i = first; i < text.size(); i = text.find('~', i + 1)) {
        if (!starts_word(text, i) || user_name_at(text, i).empty()) needs_home = true;
    }
    const char* home_env = std::getenv("HOME");
    const bool have_home = home_env != nullptr && *home_env != '\0';
    if (needs_home && !have_home) err_printf("Cannot process ~ - HOME undefined\n");
    const std::string_view home = have_home ? std::string_view(home_env) : std::string_view();
    std::string out;
    out.reserve(text.size() + home.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '~' || !starts_word(text, i)) {
            out.push_back(c);
            continue;
        }
        const std::string_view user = user_name_at(text, i);
        if (user.empty() && have_home) {
            out.append(home);
            const bool next_is_sep = i + 1 < text.size() && is_sep(text[i + 1]);
            if (!next_is_sep && !is_sep(home.back())) out.push_back('/');
        } else if (const auto dir = user.empty() ? std::nullopt : user_home(user)) {
            out.append(*dir);
            i += user.size();
        } else {
            out.push_back(c);   // no HOME, or no such user: the text stays as typed
        }
    }
    return out;
}

int locate_pathed_executable(std::string& name) {
    if (name.empty()) return 0;
    // A name with a directory part is what sh runs as it stands.
    if (name.find('/') != std::string::npos) {
        if (!is_program(name)) return 0;
        name = absolute(name);
        return 1;
    }
    // Only along PATH, as sh looks: the current directory only where PATH names it, so a
    // file planted there by another user never decides what runs.
    const std::vector<std::string> dirs = path_dirs();
    for (const std::string& candidate : program_forms(name, true)) {
        for (const std::string& dir : dirs) {
            const std::string full = join(dir, candidate);
            if (is_program(full)) {
                name = absolute(full);
                return 1;
            }
        }
    }
    return 0;
}

int locate_data_file(std::string& name) {
    if (name.empty()) return 0;
    // The file is handed to an association's command, never run: the current directory first.
    const std::vector<std::string> forms = program_forms(name, false);
    for (const std::string& candidate : forms) {
        if (is_readable_file(candidate)) {
            name = absolute(candidate);
            return 1;
        }
    }
    if (name.find('/') != std::string::npos) return 0;
    const std::vector<std::string> dirs = path_dirs();
    for (const std::string& candidate : forms) {
        for (const std::string& dir : dirs) {
            const std::string full = join(dir, candidate);
            if (is_readable_file(full)) {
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
