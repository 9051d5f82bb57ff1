#include "interp/ext.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/util.h"
#include "interp/path_search.h"

namespace {

// The extension of the file-name part of `name` without its dot, or none ("" and false).
// A dot that starts the file name does not count.
bool name_extension(std::string_view name, std::string& out) {
    const std::size_t sep = name.find_last_of("/\\:");
    const std::string_view file = sep == std::string_view::npos ? name : name.substr(sep + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    out = std::string(file.substr(dot + 1));
    return true;
}

// What /bin/sh takes as its own before it looks for a file: its reserved words and built-ins.
constexpr std::string_view kShellOwnWords[] = {
    "!",      ".",       ":",       "[",        "{",     "}",     "alias",  "bg",   "break", "case",
    "cd",     "chdir",   "command", "continue", "do",    "done",  "echo",   "elif", "else",  "esac",
    "eval",   "exec",    "exit",    "export",   "false", "fc",    "fg",     "fi",   "for",   "getopts",
    "hash",   "if",      "in",      "jobs",     "kill",  "local", "printf", "pwd",  "read",  "readonly",
    "return", "set",     "shift",   "test",     "then",  "times", "trap",   "true", "type",  "ulimit",
    "umask",  "unalias", "unset",   "until",    "wait",  "while",
};

// Whether /bin/sh has a command of exactly this name: one of its own, or an executable file of
// that name where it looks. Then the name runs as that command, and a data file that anyone
// could have put beside it (ls.class next to a typed "ls") never turns the line into an
// association.
bool sh_has_command(const std::string& word) {
    for (const std::string_view own : kShellOwnWords) {
        if (word == own) return true;
    }
    std::string found = word;
    if (!locate_pathed_executable(found)) return false;
    // The search tries the name itself before any extension: found under its own name or not.
    const std::size_t sep = found.rfind('/');
    const std::size_t word_sep = word.rfind('/');
    return found.substr(sep + 1) == (word_sep == std::string::npos ? word : word.substr(word_sep + 1));
}

}  // namespace

std::string_view extension_without_dot(std::string_view extension) {
    // Lookups compare the part after the dot, so one kept here would never match.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    return extension;
}

bool ext_command(std::vector<Association>& associations, std::string_view text) {
    // Nothing after the word: the listing (the dispatcher hands the bare "ext" here too).
    if (text.empty()) {
        list_associations(associations);
        return true;
    }
    std::string s = trim(text.substr(0, std::min(text.size(), kTypedMax)));
    if (s.empty()) return true;
    std::size_t i = 0;
    while (i < s.size() && !is_ws(s[i]) && s[i] != '=') ++i;
    const std::string extension = to_lower_ascii(extension_without_dot(std::string_view(s).substr(0, i)));
    std::string command;
    if (i < s.size()) {
        command = left_just(std::string_view(s).substr(i + 1));
        // "ext txt = e %1": the help text's form; the "=" belongs to the separator.
        if (is_ws(s[i]) && !command.empty() && command[0] == '=') {
            command = left_just(std::string_view(command).substr(1));
        }
    }
    return define_association(associations, extension, command);
}

bool define_association(std::vector<Association>& associations, std::string_view extension,
                        std::string_view command) {
    for (Association& a : associations) {
        if (a.extension == extension) {
            if (command.empty()) {
                std::printf("%s = %s\n", for_stdout(a.extension).c_str(), for_stdout(a.command).c_str());
            } else {
                a.command = std::string(command);
            }
            return true;
        }
    }
    if (command.empty()) {
        std::printf("no such extension defined: '%.*s'\n", static_cast<int>(extension.size()),
                    extension.data());
        return false;
    }
    associations.push_back({std::string(extension), std::string(command)});
    return true;
}

void list_associations(const std::vector<Association>& associations) {
    if (associations.empty()) {
        std::printf("no extensions defined\n");
        return;
    }
    for (const Association& a : associations) {
        std::printf("%s = %s\n", for_stdout(a.extension).c_str(), for_stdout(a.command).c_str());
    }
}

bool find_association(const std::vector<Association>& associations, std::string& word, std::string& out) {
    if (associations.empty()) return false;
    std::string extension;
    if (!name_extension(word, extension)) {
        if (sh_has_command(word) || !locate_data_file(word)) return false;
        if (!name_extension(word, extension)) return false;
    }
    for (const Association& a : associations) {
        if (iequals(a.extension, extension)) {
            out = a.command;
            return true;
        }
    }
    return false;
}
