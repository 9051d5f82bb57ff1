#include "interp/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <unistd.h>

#include "editor/history.h"
#include "interp/recall.h"
#include "interp/find_dir.h"
#include "interp/alias.h"
#include "interp/builtins.h"
#include "interp/ext.h"
#include "interp/launch.h"
#include "interp/tilde.h"
#include "base/drives.h"
#include "base/globals.h"
#include "interp/help.h"
#include "base/util.h"

namespace {

bool word_is(const std::string& word, const char* keyword) { return iequals(word, keyword); }

// The text of the line after its command word, starting with the whitespace that follows it.
// A quoted command word ends at its closing quote; one without a closing quote takes the line.
std::string rest_after_word(const std::string& line) {
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        return close == std::string::npos ? std::string() : line.substr(close + 1);
    }
    std::size_t i = 0;
    while (i < line.size() && is_ws(static_cast<unsigned char>(line[i]))) ++i;
    while (i < line.size() && !is_ws(static_cast<unsigned char>(line[i]))) ++i;
    return line.substr(i);
}

// Set for the dispatch of a line that "$*" or a recall produced: that line is not substituted
// or recalled again, so one that still holds "$*" or "!!" cannot recurse without end. Lines it
// produces in turn (an alias expansion) are ordinary again; isalias and isext bound those.
bool g_expanding = false;

// Nesting of dispatches. Settings files that source each other, or a recall inside one, would
// otherwise nest until the stack runs out.
int g_depth = 0;

class DepthGuard {
public:
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

void record(const std::string& line) { add_history(line); }

// cd/chdir with an argument (step 4).
void change_directory_command(const std::string& line) {
    const std::string arg = path_argument(left_just(rest_after_word(line)));
    if (arg.empty()) {
        const std::string here = cwd ? *cwd : get_cwd();
        std::printf("%s\n", ::isatty(STDOUT_FILENO) ? visible(here).c_str() : here.c_str());
    } else if (arg == "-") {
        if (pcwd && changedir(*pcwd) == 0) dir_entered();
    } else if (changedir(arg) != 0) {
        if (!autoqdx) {
            err_printf("Cannot change to this directory: %s\n", visible(arg).c_str());
        } else if (auto found = findDir(arg)) {
            enter_found_dir(*found);
        }
    } else {
        dir_entered();
    }
    record(line);
}

// "$*": the command word and the last word of the newest entry (step 3).
int last_word_substitution(const std::string& word) {
    const std::string last = get_last_token(histstr[static_cast<std::size_t>(curhist - 1)]);
    const std::string rebuilt = word + " " + last;
    // Like a recalled line: one that no line buffer could hold is neither recorded nor run.
    if (rebuilt.size() > kLineMax) {
        err_printf("line made by $* longer than %zu characters: not run\n", kLineMax);
        return 0;
    }
    std::printf("%s\n", visible(rebuilt).c_str());
    record(rebuilt);
    FlagSaver keep(toadd);
    FlagSaver guard(g_expanding, true);
    nsystem(rebuilt);
    return 0;
}

}  // namespace

int nsystem_unrecorded(std::string line) {
    FlagSaver off(toadd, false);
    return nsystem(std::move(line));
}

int nsystem(std::string line) {
    line = right_trim(left_just(line));
    if (iequals(line, "exit")) throw ShellExit{0};
    const bool produced = std::exchange(g_expanding, false);
    if (g_depth >= kDispatchDepthMax) {
        err_printf("Commands nested too deeply: %s\n", visible(line).c_str());
        return 0;
    }
    const DepthGuard depth;
    const std::string word = get_first_token(line);
    const bool have_history = curhist > 0 && !produced;

    // 1: history listing.
    if (word_is(word, "h") || word_is(word, "history")) {
        print_history();
        return 0;
    }
    // 2: recall.
    if (have_history && word.size() >= 2 && (word[0] == '!' || word[0] == '^')) {
        FlagSaver keep(toadd);
        FlagSaver guard(g_expanding, true);
        sys_history(line, word);
        return 0;
    }
    // 3: last-word substitution.
    if (have_history && line.find("$*") != std::string::npos) {
        return last_word_substitution(word);
    }
    // 4: cd / chdir with an argument.
    if (word_is(word, "cd") || word_is(word, "chdir")) {
        change_directory_command(line);
        return 0;
    }
    // 5: cd\x, cd/x, cd..
    if ((word.size() > 2 && istarts_with(word, "cd") && (word[2] == '\\' || word[2] == '/')) ||
        iequals(line, "cd..")) {
        if (changedir(unquote_path(word.substr(2))) == 0) dir_entered();
        record(line);
        return 0;
    }
    // 6: clear.
    if (word_is(word, "clear")) {
        builtin_clear(line);
        return 0;
    }
    // 7: help topics.
    if (word == "?") {
        print_help(line);
        return 0;
    }
    // 8: drive letters.
    if (word.size() >= 2 && word[1] == ':') {
        if (word.size() == 2) {
            if (change_drive(word[0]) == 0) dir_entered();
            record(line);
            return 0;
        }
        if (word.size() == 3 && (word[2] == '\\' || word[2] == '/')) {
            if (changedir(word) == 0) dir_entered();
            record(line);
            return 0;
        }
    }
    // 9: chdir\ goes to the current drive's root (chdir/ to the root of the file system).
    if (word.size() == 6 && istarts_with(word, "chdir") && (word[5] == '\\' || word[5] == '/')) {
        if (changedir(word.substr(5)) == 0) dir_entered();
        record(line);
        return 0;
    }
    // 10: cd- and chdir- go back.
    if ((word == "cd-" && cwd) || word == "chdir-") {
        if (pcwd && changedir(*pcwd) == 0) dir_entered();
        record(line);
        return 0;
    }
    // 11: cd~ and chdir~ go home.
    if (word == "cd~" || word == "chdir~") {
        // An empty HOME names no directory, as for "~" itself.
        if (const char* home = std::getenv("HOME"); home && *home) {
            if (changedir(home) == 0) dir_entered();
        } else {
            err_printf("Cannot process ~ - HOME undefined\n");
        }
        record(line);
        return 0;
    }
    // 12 to 23: built-ins.
    if (word_is(word, "help")) { builtin_help(line); return 0; }
    if (word_is(word, "set") && line.find_first_of("|>") == std::string::npos) {
        builtin_set(line);
        return 0;
    }
    if (word_is(word, "alias")) { alias_command(line); return 0; }
    if (word_is(word, "unalias")) { unalias_command(line); return 0; }
    if (word_is(word, "rd") || word_is(word, "rmdir")) { builtin_rd(line); return 0; }
    if (word_is(word, "kill")) { builtin_kill(line); return 0; }
    if (word_is(word, "which")) { builtin_which(line); return 0; }
    if (word_is(word, "source")) { builtin_source(line); return 0; }
    if (word_is(word, "verify")) { builtin_verify(line); return 0; }
    if (word_is(word, "qdx")) { builtin_qdx(line); return 0; }
    if (word_is(word, "title")) { builtin_title(line); return 0; }
    if (word_is(word, "unext")) { unext_command(line); return 0; }
    // 24: a line that names a directory.
    if (is_dir2(line)) {
        const std::string dir = unquote_path(line);
        std::string program = dir;
        const bool trailing_sep = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
        if (trailing_sep || !locate_pathed_executable(program)) {
            if (changedir(dir) == 0) dir_entered();
        } else {
            run_program_named_like_dir(line, program);
        }
        record(line);
        return 0;
    }
    // 25: ext.
    if (word_is(word, "ext")) {
        if (line.size() == 3) {
            show_ext();
        } else {
            add_ext(rest_after_word(line));
        }
        record(line);
        return 0;
    }
    // 26: alias invocation. A name defined empty ("alias =x") is listed but never invoked,
    // not even by an empty quoted word ("").
    if (!isalias && !word.empty()) {
        if (const Alias* alias = find_alias(word)) {
            record(line);
            const std::string text = alias->text;
            FlagSaver off(toadd, false);
            FlagSaver inside(isalias, true);
            sys_alias(text, rest_after_word(line));
            return 0;
        }
    }
    // 27: association invocation.
    if (!isext) {
        std::string command;
        std::string w = word;
        if (ext_defined(w, command)) {
            record(line);
            FlagSaver off(toadd, false);
            FlagSaver inside(isext, true);
            sys_alias(command, line);
            return 0;
        }
    }
    // 28: launch.
    return launch_step(line, word);
}
