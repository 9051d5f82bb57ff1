#include "interp/ext.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/util.h"
#include "interp/command_line.h"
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
    // ext md = 'glow -p': the quotes are the definition's, as for an alias.
    return define_association(associations, extension, stored_command_text(command));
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
        // A bare word finds its data file without the user naming it. A word that sh runs as a
        // command stays that command (ls.class beside a typed "ls" changes nothing), and a file
        // that someone else could have planted beside a typo or a tool not installed (theirs,
        // or root's moved into a folder they may write) is no data file.
        if (sh_has_command(word) || !locate_data_file(word) || !trusted_data_file(word)) return false;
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

bool extension_has_association(const std::vector<Association>& associations, std::string_view word) {
    std::string extension;
    if (associations.empty() || !name_extension(word, extension)) return false;
    for (const Association& a : associations) {
        if (iequals(a.extension, extension)) return true;
    }
    return false;
}
