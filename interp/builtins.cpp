/*
 * Runs the shell's commands from the raw line. The handlers cut their argument out with argument()
 * or a helper built on it, act on it, and record the line with add_history; clearing records
 * nothing. The help and directory removal commands go through execute and leave its result in
 * sysret, while the verify and title commands keep their state in variables that outlive the call.
 */
#include "interp/builtins.h"

#include <cstdio>

#include "editor/history.h"
#include "interp/alias.h"
#include "interp/launch.h"
#include "interp/tilde.h"
#include "base/globals.h"
#include "terminal/screen.h"
#include "interp/settings.h"
#include "terminal/title.h"
#include "base/util.h"

namespace {

// Linux has no write verification; the switch is the shell's own, off at start.
bool verify_switch = false;

// The text after the command word, whitespace removed at both ends.
std::string argument(const std::string& line) {
    const std::string word = get_first_token(line);
    std::size_t skip = word.size();
    // The word's length leaves out its quotes, so a quoted two-letter command word skips 2 + 2 = 4
    // characters.
    if (!line.empty() && line[0] == '"') skip += 2;
    return skip < line.size() ? trim(std::string_view(line).substr(skip)) : std::string();
}

std::string unquoted_argument(const std::string& line) { return unquote_path(argument(line)); }

// The first whitespace-delimited word after the command word, or "".
std::string second_word(const std::string& line) { return get_first_token(argument(line)); }

}  // namespace

std::string path_argument(std::string_view text) {
    std::string plain(text);
    rid_quotes(plain);
    // When both ways of unquoting agree, the quotes can come off before the tilde is expanded.
    // Otherwise expansion has to run while the quotes still stand, because they mark which tildes
    // are literal.
    if (unquote_path(text) == plain) return expand_tildes(plain);
    return unquote_path(expand_tildes(text));
}

void builtin_clear(const std::string& line) {
    // The whole line is searched, so "alias" anywhere in it, in any letter case, selects the
    // aliases and leaves the history alone.
    if (to_lower_ascii(line).find("alias") != std::string::npos) {
        clear_alias();
    } else {
        clear_history();
    }
}

void builtin_help(const std::string& line) {
    const std::string word = second_word(line);
    if (iequals(word, "off")) {
        ::setenv("PROMPT", "", 1);
        v_clear();
    } else if (iequals(word, "on")) {
        ::setenv("PROMPT", "$i[$p]", 1);
    } else {
        // The system's help is the manual; "help" alone opens the shell's own page.
        const std::string topic = argument(line);
        // The prompt branches leave sysret as it was; it changes here, where a program is run.
        sysret = execute(topic.empty() ? std::string("man kestrune") : "man " + topic);
    }
    add_history(line);
}

void builtin_rd(std::string line) {
    // The line is taken by value because it is shortened here, and the shortened form is what
    // history gets. "rd docs\" becomes "rd docs", rest is " docs", and "rmdir docs" is run.
    if (!line.empty() && line.back() == '\\') line.pop_back();
    // /bin/sh has no "rd", and no command of either name in capitals.
    const std::string word = get_first_token(line);
    // rest keeps its leading space, which separates it from "rmdir". The min keeps substr from
    // throwing if the word is longer than the line.
    const std::string rest = line.substr(std::min(line.size(), word.size()));
    sysret = execute("rmdir" + rest);
    add_history(line);
    std::printf("\n");
}

void builtin_kill(const std::string& line) {
    const std::string arg = argument(line);
    // Returning here also skips add_history, so a bare "kill" is not recorded.
    if (arg.empty()) {
        std::printf("kill <pid>?\n");
        return;
    }
    kill_process(arg);
    add_history(line);
    std::printf("\n");
}

void builtin_which(const std::string& line) {
    const std::string arg = unquoted_argument(line);
    if (arg.empty()) {
        std::printf("which <executable>?\n");
    } else if (const Alias* alias = find_alias(arg)) {
        std::printf("%s is aliased to '%s'", visible(arg).c_str(), visible(alias->text).c_str());
    } else {
        // The search works on a copy, so the failure message can still show the name as typed.
        std::string found = arg;
        if (locate_pathed_executable(found)) {
            std::printf("%s", visible(found).c_str());
        } else {
            std::printf("%s: cannot locate executable in path", visible(arg).c_str());
        }
    }
    add_history(line);
    std::printf("\n");
}

void builtin_source(const std::string& line) {
    const std::string arg = unquoted_argument(line);
    if (arg.empty()) {
        std::printf("source what?\n");
    } else {
        // The argument is passed with its quotes, not as arg, because path_argument needs them to
        // decide about the tilde.
        read_settings_file(path_argument(argument(line)));
    }
    add_history(line);
}

void builtin_verify(const std::string& line) {
    const std::string arg = unquoted_argument(line);
    if (arg.empty()) {
        std::printf(verify_switch ? "VERIFY is on.\n" : "VERIFY is off.\n");
    } else if (iequals(arg, "on")) {
        verify_switch = true;
    } else if (iequals(arg, "off")) {
        verify_switch = false;
    }
    add_history(line);
    std::printf("\n");
}

void builtin_title(const std::string& line) {
    const std::string arg = unquoted_argument(line);
    if (arg.empty()) {
        std::printf("title <name>?\n");
    } else {
        show_title(arg);
        Title = cut_utf8(arg, kTitleMax);
        titleset = true;
    }
    add_history(line);
}
