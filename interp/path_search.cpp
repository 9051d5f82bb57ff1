// Where the programs and data files named on a command line are.
#include "interp/path_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/fd.h"
#include "base/search_path.h"
#include "base/user_files.h"
#include "base/util.h"

namespace {

// Program extensions tried after the name itself, in order.
constexpr const char* kProgramExtensions[] = {".com", ".exe", ".cmd", ".class"};
// Search path used when PATH is unset, as the C library's exec functions do.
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

// What /bin/sh takes as its own before it looks for a file: its reserved words and built-ins.
constexpr std::string_view kShellOwnWords[] = {
    "!",      ".",       ":",       "[",        "{",     "}",     "alias",  "bg",   "break", "case",
    "cd",     "chdir",   "command", "continue", "do",    "done",  "echo",   "elif", "else",  "esac",
    "eval",   "exec",    "exit",    "export",   "false", "fc",    "fg",     "fi",   "for",   "getopts",
    "hash",   "if",      "in",      "jobs",     "kill",  "local", "printf", "pwd",  "read",  "readonly",
    "return", "set",     "shift",   "test",     "then",  "times", "trap",   "true", "type",  "ulimit",
    "umask",  "unalias", "unset",   "until",    "wait",  "while",
};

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

}  // namespace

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

bool trusted_data_file(const std::string& path) {
    std::string why;
    const Fd fd(open_trusted_file(path, why));
    return fd.ok();
}

bool is_sh_word(std::string_view word) {
    for (const std::string_view own : kShellOwnWords) {
        if (word == own) return true;
    }
    return false;
}

std::span<const char* const> program_extensions() { return kProgramExtensions; }

bool sh_has_command(const std::string& word) {
    if (is_sh_word(word)) return true;
    std::string found = word;
    if (!locate_pathed_executable(found)) return false;
    // The search tries the name itself before any extension: found under its own name or not.
    const std::size_t sep = found.rfind('/');
    const std::size_t word_sep = word.rfind('/');
    return found.substr(sep + 1) == (word_sep == std::string::npos ? word : word.substr(word_sep + 1));
}
