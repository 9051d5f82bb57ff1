// "export", "unset" and a line of assignments alone: the session's environment as sh users
// change it, each name with its case as typed.
#include <cstdio>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/command_line.h"
#include "interp/tilde.h"

namespace {

bool name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }

// Characters that make a line something else for sh (a pipe, a redirection, a background job):
// such a line is left to sh, as "set" leaves one with a pipe.
constexpr std::string_view kNotAssignments = "|&<>()";

bool assignment_word(std::string_view word) {
    const std::size_t eq = word.find('=');
    return eq != std::string_view::npos && is_variable_name(word.substr(0, eq));
}

void say_not_a_name(const char* command, std::string_view name) {
    err_printf("%s: '%s': not a valid name\n", command, visible(name).c_str());
}

// Sets NAME=VALUE as typed in one word; false with a message when it cannot.
bool assign_word(Shell& shell, const char* command, std::string_view word) {
    const std::size_t eq = word.find('=');
    const std::string name(word.substr(0, eq));
    std::string why;
    const std::optional<std::string> value = assignment_value(word.substr(eq + 1), why);
    if (!value) {
        err_printf("%s: %s: %s: not set\n", command, name.c_str(), why.c_str());
        return false;
    }
    assign_variable(shell, name, *value);
    return true;
}

}  // namespace

bool is_variable_name(std::string_view name) {
    if (name.empty() || !name_start(name[0])) return false;
    for (const char c : name) {
        if (!name_char(c)) return false;
    }
    return true;
}

std::optional<std::string> assignment_value(std::string_view typed, std::string& why) {
    std::string out;
    char quote = 0;  // ' or " while one is open
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        const char next = i + 1 < typed.size() ? typed[i + 1] : '\0';
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                out += c;
            }
            continue;
        }
        if (c == '\\' && next != '\0') {
            // Inside double quotes a backslash escapes only what would mean something there.
            if (quote == '"' && std::string_view("$`\"\\").find(next) == std::string_view::npos) {
                out += c;
            } else {
                out += next;
                ++i;
            }
            continue;
        }
        if (c == '"') {
            quote = quote == '"' ? 0 : '"';
            continue;
        }
        if (c == '\'' && quote == 0) {
            quote = '\'';
            continue;
        }
        if (c == '`' || (c == '$' && next == '(')) {
            why = "a value with $(...) or `...` runs a command, which is left to sh";
            return std::nullopt;
        }
        if (c == '$' && (name_start(next) || next == '{')) {
            std::size_t start = i + 1;
            std::size_t stop = start;
            if (next == '{') {
                start = i + 2;
                stop = typed.find('}', start);
                if (stop == std::string_view::npos || !is_variable_name(typed.substr(start, stop - start))) {
                    why = "only ${NAME} is expanded here";
                    return std::nullopt;
                }
                i = stop;
            } else {
                while (stop < typed.size() && name_char(typed[stop])) ++stop;
                i = stop - 1;
            }
            const std::string name(typed.substr(start, stop - start));
            if (const char* value = std::getenv(name.c_str())) out += value;
            continue;
        }
        // "~" and "~user" begin the value or follow a ":", as in sh's assignments (PATH=~/bin:~x/bin).
        if (c == '~' && quote == 0 && (i == 0 || typed[i - 1] == ':')) {
            std::size_t stop = i + 1;
            while (stop < typed.size() && typed[stop] != '/' && typed[stop] != ':') ++stop;
            if (const auto home = home_of(typed.substr(i + 1, stop - i - 1))) {
                out += *home;
                i = stop - 1;
                continue;
            }
        }
        out += c;
    }
    if (quote != 0) {
        why = "a quote is not closed";
        return std::nullopt;
    }
    return out;
}

bool plain_assignments(const CommandLine& cl) { return !has_unquoted(cl.raw, kNotAssignments); }

bool assignments_alone(const CommandLine& cl) {
    if (!plain_assignments(cl)) return false;
    const std::vector<std::string> words = sh_words(cl.raw);
    if (words.empty()) return false;
    for (const std::string& w : words) {
        if (!assignment_word(w)) return false;
    }
    return true;
}

Outcome assignments_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    Outcome out;
    for (const std::string& w : sh_words(cl.raw)) {
        if (!assign_word(shell, "assignment", w)) out = failure();
    }
    return out;
}

Outcome export_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::vector<std::string> words = sh_words(cl.rest);
    if (words.empty() || (words.size() == 1 && words[0] == "-p")) {
        list_environment();
        return {};
    }
    Outcome out;
    for (const std::string& w : words) {
        if (assignment_word(w)) {
            if (!assign_word(shell, "export", w)) out = failure();
        } else if (!is_variable_name(unquote_path(w))) {
            say_not_a_name("export", unquote_path(w));
            out = failure();
        }
        // A name alone: every variable of the session is in the environment already.
    }
    return out;
}

Outcome unset_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    Outcome out;
    bool functions = false;
    for (const std::string& w : sh_words(cl.rest)) {
        if (w == "-v" || w == "-f") {
            functions = w == "-f";  // the shell has no functions: nothing to remove
            continue;
        }
        const std::string name = unquote_path(w);
        if (!is_variable_name(name)) {
            say_not_a_name("unset", name);
            out = failure();
        } else if (!functions) {
            remove_variable(shell, name);
        }
    }
    return out;
}
