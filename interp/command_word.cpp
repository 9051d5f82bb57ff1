#include "interp/command_word.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cstdlib>

#include "base/util.h"
#include "interp/alias.h"
#include "interp/builtins/table.h"
#include "interp/command_names.h"
#include "interp/ext.h"
#include "interp/path_search.h"
#include "interp/shell.h"

namespace {

constexpr std::size_t kWordsKept = 1024;   // judged words a line keeps
constexpr std::size_t kLongestShWord = 8;  // "readonly", the longest of sh's own words
// sh's reserved words after which a command word comes.
constexpr std::string_view kLeadingKeywords[] = {"!",    "{",     "if",    "then", "else",
                                                 "elif", "while", "until", "do"};

bool is_sep(char c) { return c == '/' || c == '\\'; }

bool special(char c) {
    return c == '~' || c == '\\' || c == '\'' || c == '"' || c == '$' || c == '`' || c == '*' || c == '?' ||
           c == '[';
}

// The word as sh reads it: quotes and backslashes taken off, a leading "~" or "~/" made HOME.
// False when only expanding it would tell what it is: a $ or ` substitution, a pattern, ~user.
bool sh_text(std::string_view typed, std::string& out) {
    out.clear();
    if (!typed.empty() && typed[0] == '~') {
        if (typed.size() > 1 && typed[1] != '/') return false;
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') return false;
        out = home;
        typed.remove_prefix(1);
    }
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\\') {
            if (++i < typed.size()) out += typed[i];
        } else if (c == '\'') {
            const std::size_t close = typed.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? typed.size() : close;
            out.append(typed.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            for (++i; i < typed.size() && typed[i] != '"'; ++i) {
                if (typed[i] == '$' || typed[i] == '`') return false;
                if (typed[i] == '\\' && i + 1 < typed.size() &&
                    std::string_view("$`\"\\").find(typed[i + 1]) != std::string_view::npos)
                    ++i;
                out += typed[i];
            }
        } else if (c == '$' || c == '`' || c == '*' || c == '?' || c == '[') {
            if (!(typed == "[" && c == '[')) return false;
            out += c;
        } else {
            out += c;
        }
    }
    return true;
}

}  // namespace

CommandWords::CommandWords(const Shell& shell, PathPrograms& programs)
    : shell_(shell), programs_(programs), uid_(::geteuid()) {
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        groups_.resize(static_cast<std::size_t>(n));
        groups_.resize(static_cast<std::size_t>(std::max(::getgroups(n, groups_.data()), 0)));
    }
    groups_.push_back(::getegid());
}

void CommandWords::begin_line() {
    kinds_.clear();
    take_listing();
    // A word longer than every name of the shell's own is none of them.
    longest_name_ = 0;
    for (const CommandWord& w : command_words())
        longest_name_ = std::max(longest_name_, std::string_view(w.name).size());
    for (const Alias& a : shell_.aliases) longest_name_ = std::max(longest_name_, a.name.size());
}

void CommandWords::take_listing() {
    const std::vector<std::string>& names = programs_.names();
    if (listing_known_ && programs_.generation() == listing_generation_) return;
    programs_set_.clear();
    programs_set_.insert(names.begin(), names.end());
    longest_program_ = 0;
    for (const std::string& n : names) longest_program_ = std::max(longest_program_, n.size());
    listing_known_ = true;
    listing_generation_ = programs_.generation();
}

WordKind CommandWords::classify(std::string_view word, bool alone) {
    // A word too long to name a file is judged without a stat: keeping it would cost more.
    if (word.size() > NAME_MAX) return decide(word, alone);
    // A line of many distinct words (a paste of a long one, typed to its end) keeps no more.
    if (kinds_.size() >= kWordsKept) kinds_.clear();
    std::string key(word);
    key += alone ? '\1' : '\0';
    const auto [it, added] = kinds_.try_emplace(std::move(key), WordKind::unknown);
    if (added) it->second = decide(word, alone);
    return it->second;
}

// The dispatcher's own forms, on the word as typed (its comparisons ignore letter case).
bool CommandWords::shell_form(std::string_view w) const {
    // A word longer than every name (and its double quotes) names none; its extension's
    // association is asked below.
    if (w.size() <= longest_name_ + 2 && is_command_word(shell_, w)) return true;
    if ((w.size() > 2 && istarts_with(w, "cd") && is_sep(w[2])) || iequals(w, "cd..")) return true;
    if (w.size() == 6 && istarts_with(w, "chdir") && is_sep(w[5])) return true;
    if (w == "cd-" || w == "chdir-" || w == "cd~" || w == "chdir~") return true;
    if (w.size() >= 2 && (w[0] == '!' || w[0] == '^') && !shell_.history.empty()) return true;
    return false;
}

bool CommandWords::along_path(std::string_view name) {
    if (name.size() > longest_program_) return false;  // no need to hash a long word five times
    std::string key(name);
    if (programs_set_.count(key) > 0) return true;
    for (const char* ext : program_extensions()) {
        key.resize(name.size());
        if (programs_set_.count(key.append(ext)) > 0) return true;
    }
    return false;
}

CommandWords::FileKind CommandWords::file_kind(std::string_view path) const {
    // A name no file system can hold needs no stat to say so.
    if (path.size() >= PATH_MAX) return FileKind::none;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash - at > NAME_MAX) return FileKind::none;
        at = slash + 1;
    }
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0) return FileKind::none;
    if (S_ISDIR(st.st_mode)) return FileKind::directory;
    if (!S_ISREG(st.st_mode)) return FileKind::none;
    // As exec judges it, from the mode the stat gave.
    mode_t bit = S_IXOTH;
    if (uid_ == 0) {
        bit = S_IXUSR | S_IXGRP | S_IXOTH;
    } else if (st.st_uid == uid_) {
        bit = S_IXUSR;
    } else if (std::find(groups_.begin(), groups_.end(), st.st_gid) != groups_.end()) {
        bit = S_IXGRP;
    }
    return (st.st_mode & bit) != 0 ? FileKind::program : FileKind::none;
}

WordKind CommandWords::decide(std::string_view typed, bool alone) {
    if (shell_form(typed)) return WordKind::runs;
    // A drive letter: known letters change the drive.
    if (typed.size() >= 2 && typed[1] == ':' &&
        (typed.size() == 2 || (typed.size() == 3 && is_sep(typed[2]))))
        return shell_.drives.find(typed[0]) ? WordKind::runs : WordKind::nothing;
    // Most words are as sh reads them: no copy for those.
    std::string unquoted;
    std::string_view word = typed;
    if (std::any_of(typed.begin(), typed.end(), special)) {
        if (!sh_text(typed, unquoted)) return WordKind::unknown;
        word = unquoted;
    }
    if (word.empty()) return WordKind::nothing;
    for (const std::string_view k : kLeadingKeywords)
        if (word == k) return WordKind::keyword;
    if ((word.size() <= kLongestShWord && is_sh_word(word)) ||
        extension_has_association(shell_.associations, word))
        return WordKind::runs;
    // A path runs the program there; a directory's name alone is entered, wherever it is.
    const bool path = word.find('/') != std::string_view::npos;
    if (!path && along_path(word)) return WordKind::runs;
    if (!path && !alone) return WordKind::nothing;
    const FileKind file = file_kind(word);
    if (file == FileKind::directory) return alone ? WordKind::runs : WordKind::nothing;
    return path && file == FileKind::program ? WordKind::runs : WordKind::nothing;
}
