// "set": the environment, with %-references and the two extended library paths.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/drives.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"

// POSIX leaves this declaration to the program.
extern char** environ;

namespace {

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Just the ASCII letters change, so the bytes of UTF-8 characters pass through and the
        // locale has no say.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The variables that set the library paths searched before and after LD_LIBRARY_PATH.
struct LibraryPathVariable {
    const char* name;
    std::string LibraryPaths::*path;
};
constexpr LibraryPathVariable kLibraryPathVariables[] = {
    {"BEGINLIBPATH", &LibraryPaths::begin},
    {"ENDLIBPATH", &LibraryPaths::end},
};

bool is_library_path_variable(const std::string& name) {
    for (const LibraryPathVariable& v : kLibraryPathVariables) {
        if (name == v.name) return true;
    }
    return false;
}

void note_library_path(LibraryPaths& paths, const std::string& name, const std::string& value) {
    for (const LibraryPathVariable& v : kLibraryPathVariables) {
        if (name == v.name) paths.*v.path = value;
    }
}

// The entries of a search path that do not start with "/" (an empty one included): each
// names a different folder wherever a program happens to run.
std::vector<std::string> relative_entries(std::string_view value, const char* separators) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t stop = value.find_first_of(separators, start);
        if (stop == std::string_view::npos) stop = value.size();
        const std::string_view entry = value.substr(start, stop - start);
        if (entry.empty() || entry.front() != '/') out.emplace_back(entry);
        if (stop == value.size()) break;
        start = stop + 1;
    }
    return out;
}

// One line that names the relative entries of a search path just assigned.
void say_relative_entries(const std::string& name, const std::string& value) {
    const bool library = is_library_path_variable(name);
    if (name != "PATH" && !library) return;
    // sh separates PATH at ":" only; the library paths take ";" as well. An empty entry of a
    // library path is passed over without a word; an empty one of PATH is the current folder.
    std::vector<std::string> relative = relative_entries(value, library ? ":;" : ":");
    if (library) std::erase(relative, std::string());
    if (relative.empty()) return;
    std::string list;
    for (const std::string& e : relative) list += (list.empty() ? "'" : ", '") + visible(e) + "'";
    if (library) {
        err_printf("%s holds entries that are not absolute, which programs do not get: %s\n", name.c_str(),
                   list.c_str());
    } else {
        err_printf("PATH holds entries that are not absolute, looked up from the current directory: %s\n",
                   list.c_str());
    }
}

}  // namespace

void assign_variable(Shell& shell, const std::string& name, const std::string& value) {
    note_library_path(shell.library_paths, name, value);
    ::setenv(name.c_str(), value.c_str(), 1);  // a name the environment cannot take: ignored
    if (name == "KESTRUNE_DRIVES") shell.drives.reload();
    say_relative_entries(name, value);
}

void remove_variable(Shell& shell, const std::string& name) {
    note_library_path(shell.library_paths, name, "");
    ::unsetenv(name.c_str());
    if (name == "KESTRUNE_DRIVES") shell.drives.reload();
}

void list_environment() {
    for (char** e = environ; e && *e; ++e) {
        if (std::strchr(*e, '=')) std::printf("%s\n", for_stdout(*e).c_str());
    }
}

std::optional<std::string> expand_set_references(std::string_view text) {
    const std::size_t eq = text.find('=');
    std::string out(text.substr(0, eq));
    for (std::size_t i = eq; i != std::string_view::npos && i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        if (close == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string name = upper_ascii(text.substr(i + 1, close - i - 1));
        // An unset variable adds nothing: kept as text, "%NAME%" would become a relative entry
        // of a search path.
        if (const char* value = name.empty() ? nullptr : std::getenv(name.c_str())) {
            out += value;
        } else if (name.empty()) {
            out += "%%";
        }
        i = close + 1;
        if (out.size() > kAssignmentMax) return std::nullopt;
    }
    if (out.size() > kAssignmentMax) return std::nullopt;
    return out;
}

std::string compose_library_path(std::string_view begin, std::string_view inherited, std::string_view end) {
    std::string out;
    for (std::string_view part : {begin, inherited, end}) {
        std::size_t start = 0;
        while (start <= part.size()) {
            std::size_t stop = part.find_first_of(":;", start);
            if (stop == std::string_view::npos) stop = part.size();
            // Only absolute entries: an empty or relative one would make every program load
            // libraries from the folder it happens to run in.
            if (stop > start && part[start] == '/') {
                if (!out.empty()) out += ':';
                out += part.substr(start, stop - start);
            }
            start = stop + 1;
        }
    }
    return out;
}

Outcome set_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    Outcome out;
    if (iequals(cl.raw, "set")) {
        list_environment();
    } else {
        std::string text = left_just(cl.rest);
        const std::size_t eq = text.find('=');
        for (std::size_t i = 0; i < text.size() && i < eq; ++i) {
            if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
        }
        if (eq == std::string::npos) {
            const char* value = std::getenv(text.c_str());
            std::printf("%s = %s\n", for_stdout(text).c_str(), value ? for_stdout(value).c_str() : "(null)");
        } else if (eq + 1 == text.size()) {
            remove_variable(shell, text.substr(0, eq));
        } else if (const std::optional<std::string> expanded = expand_set_references(text)) {
            assign_variable(shell, expanded->substr(0, eq), expanded->substr(eq + 1));
        } else {
            std::printf("assignment longer than %zu characters: not set\n", kAssignmentMax);
            out = failure();
        }
    }
    std::printf("\n");
    return out;
}

void apply_library_path(const LibraryPaths& paths) {
    // Also with no paths of the shell's: an inherited relative entry goes too.
    const char* inherited = std::getenv("LD_LIBRARY_PATH");
    if (paths.begin.empty() && paths.end.empty() && inherited == nullptr) return;
    const std::string path = compose_library_path(paths.begin, inherited ? inherited : "", paths.end);
    if (path.empty()) {
        ::unsetenv("LD_LIBRARY_PATH");
    } else if (inherited == nullptr || path != inherited) {
        ::setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    }
}
