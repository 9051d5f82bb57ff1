// The dispatcher: the forms a line can take, tried in a fixed order, and the one place that
// records lines in the history.
#include "interp/dispatch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/drives.h"
#include "base/globals.h"
#include "base/util.h"
#include "interp/alias.h"
#include "interp/builtins/builtins.h"
#include "interp/builtins/table.h"
#include "interp/change_dir.h"
#include "interp/command_line.h"
#include "interp/ext.h"
#include "interp/launch.h"
#include "interp/path_search.h"
#include "interp/recall.h"
#include "interp/tilde.h"

DispatchContext DispatchContext::nested(Origin origin, std::optional<FileId> file) const {
    DispatchContext inner(origin);
    inner.outer_ = this;
    inner.depth_ = depth_ + 1;
    inner.file_ = file;
    // A list's commands are not recorded one by one: the typed line holds them all.
    const bool made_by_shell = origin == Origin::alias || origin == Origin::association ||
                               origin == Origin::settings_file || origin == Origin::list;
    inner.record_ = record_ && !made_by_shell;
    inner.save_ = save_;
    inner.own_entries_ = own_entries_;
    return inner;
}

bool DispatchContext::inside(Origin origin) const {
    for (const DispatchContext* c = this; c != nullptr; c = c->outer_) {
        if (c->origin_ == origin) return true;
    }
    return false;
}

bool DispatchContext::reading(const FileId& file) const {
    for (const DispatchContext* c = this; c != nullptr; c = c->outer_) {
        if (c->file_ && c->file_->device == file.device && c->file_->inode == file.inode) return true;
    }
    return false;
}

std::string DispatchContext::written_line() const {
    for (const DispatchContext* c = this; c != nullptr; c = c->outer_) {
        if (c->origin_ != Origin::alias && c->origin_ != Origin::association && c->line_ != nullptr)
            return *c->line_;
    }
    return line_ != nullptr ? *line_ : std::string();
}

void record(Shell& shell, const DispatchContext& context, const std::string& line) {
    if (context.records() && shell.history.add(line) && context.saves() && shell.history_file)
        shell.history_file->append(line);
}

namespace {

using Run = Outcome (*)(Shell&, const DispatchContext&, const CommandLine&);
using Recognise = bool (*)(const Shell&, const DispatchContext&, const CommandLine&);

struct Form {
    const char* what;
    Recognise recognise;
    Run run;
    Records records;  // Records::per_builtin: the command word's own row says
    // A spelling that changes the session (the command words' rows say it of theirs).
    bool session = false;
};

bool word_is(const CommandLine& cl, const char* keyword) { return iequals(cl.word, keyword); }
bool is_sep(char c) { return c == '\\' || c == '/'; }

// A line that "$*" or a recall produced is not substituted or recalled again, so one that
// still holds "$*" or "!!" cannot recurse without end. Lines it produces in turn (an alias
// expansion) are ordinary again; the alias and association origins bound those.
bool history_forms_apply(const Shell& shell, const DispatchContext& c) {
    return shell.history.size() > c.own_entries() && c.origin() != Origin::recall &&
           c.origin() != Origin::last_word;
}

bool is_recall_form(const CommandLine& cl) {
    return cl.word.size() >= 2 && (cl.word[0] == '!' || cl.word[0] == '^');
}

Outcome done() { return {}; }
// A directory change: failed when the change did not happen.
Outcome entered(Shell& shell, std::string_view path) {
    return enter_directory(shell, path) ? done() : failure();
}

// ---- recognisers and actions, in table order -------------------------------------------------

// A command word of the table's, tried at this step of the order.
template <Place place>
bool command_word_at(const Shell&, const DispatchContext&, const CommandLine& cl) {
    const CommandWord* w = find_command(cl);
    return w != nullptr && w->place == place;
}
Outcome run_command_word(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return find_command(cl)->run(shell, c, cl);
}

bool recall_inside_recall(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return history_forms_apply(shell, c) && is_recall_form(cl) && c.inside(Origin::recall);
}
// A recalled line that is itself a recall form (a "!!" typed while the history was empty is
// stored as a plain command) runs as the plain command it was.
Outcome launch_plainly(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    Outcome out = launch_step(shell, c, cl);
    out.launched = false;
    return out;
}

bool recall(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return history_forms_apply(shell, c) && is_recall_form(cl);
}

bool last_word(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return history_forms_apply(shell, c) && cl.raw.find("$*") != std::string::npos;
}
// The command word and the last word of the newest entry; the rest of the line goes. The
// rebuilt line is recorded before it is dispatched.
Outcome substitute_last_word(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    // The last word as sh reads it, quotes and all: a quoted name stays one word.
    const History& history = shell.history;
    const std::string rebuilt = cl.word + " " + sh_last_word(history[history.size() - 1 - c.own_entries()]);
    // Like a recalled line: one that no line buffer could hold is neither recorded nor run.
    if (rebuilt.size() > kLineMax) {
        err_printf("line made by $* longer than %zu characters: not run\n", kLineMax);
        return failure();
    }
    std::printf("%s\n", visible(rebuilt).c_str());
    record(shell, c, rebuilt);
    shell.dispatch(c.nested(Origin::last_word), rebuilt);
    return done();
}

// ---- lists after the session's own commands ------------------------------------------------

bool cd_with_argument(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return command_word_at<Place::directory_change>(shell, c, cl);
}
bool cd_joined(const Shell&, const DispatchContext&, const CommandLine& cl);

// The command changes the session itself: its word's row or its spelling's form says so.
bool changes_session(const Shell& shell, const DispatchContext& c, const CommandLine& cl);

// A cd line whose whole argument names a directory enters it, operators and all ("cd a;b"),
// unless the list's first command enters one (see session_list).
bool cd_into_whole_rest(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    if (cd_with_argument(shell, c, cl))
        return !cl.argument.empty() && ::names_directory(shell.drives, expand_tildes(cl.argument, false));
    if (cd_joined(shell, c, cl)) return ::names_directory(shell.drives, cl.word.substr(2));
    return false;
}

// The line split at its first list operator, when it begins with a command of the session's.
// In an assignment of "set" a ";" belongs to the value: it separates the entries of the
// library paths (set BEGINLIBPATH=%BEGINLIBPATH%;/opt/lib).
std::optional<ListSplit> session_list(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    // An alias or association defined in a settings file takes the whole rest of its line:
    // files written before texts were quoted hold "alias b = make; make install", and reading
    // one must not run its second half at start-up.
    if (c.origin() == Origin::settings_file && (word_is(cl, "alias") || word_is(cl, "ext")) &&
        cl.argument.find('=') != std::string::npos)
        return std::nullopt;
    std::optional<ListSplit> split = split_list(cl.raw);
    if (split && word_is(cl, "set") && split->first.find('=') != std::string::npos)
        split = split_list(cl.raw, false);
    if (!split || split->first.empty()) return std::nullopt;
    const CommandLine first(split->first);
    if (!changes_session(shell, c, first)) return std::nullopt;
    // The whole rest is one directory's name only when the list's first command could not
    // enter one: a directory that someone named like the list ("d && make") must not keep the
    // list that sh would read from running.
    if (cd_into_whole_rest(shell, c, cl) && !cd_into_whole_rest(shell, c, first)) return std::nullopt;
    return split;
}

bool session_command_list(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return session_list(shell, c, cl).has_value();
}

bool operator_allows(const std::string& op, int status) {
    return op == ";" || (op == "&&" && status == 0) || (op == "||" && status != 0);
}

// The first command runs in the shell; the rest as a line of its own when the operator allows,
// so a rest that begins with a program goes to sh whole. What an operator does not allow is
// passed over to the next operator, as sh does ("cd no && make; ls" still runs ls).
Outcome run_session_list(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    DispatchContext inner = c.nested(Origin::list);
    // The list was recorded before its commands run: a "!!" in it means the line before it, not
    // the list itself ("cd .. && !!" would go up twice and run nothing typed before).
    if (c.records() && shell.history.size() > c.own_entries() && shell.history.newest() == cl.raw)
        inner.set_own_entries(c.own_entries() + 1);
    std::optional<ListSplit> split = session_list(shell, c, cl);
    Outcome out;
    while (split) {
        out = shell.dispatch(inner, split->first);
        std::string op = split->op;
        std::string rest = split->rest;
        while (!rest.empty() && !operator_allows(op, shell.last_status)) {
            const std::optional<ListSplit> next = split_list(rest);
            if (!next) return out;
            op = next->op;
            rest = next->rest;
        }
        if (rest.empty()) return out;
        // A rest that is itself such a list is taken here, so a long one nests no deeper.
        const CommandLine rest_line(rest);
        split = session_list(shell, inner, rest_line);
        if (!split) return shell.dispatch(inner, rest);
    }
    return out;
}

bool cd_joined(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return (cl.word.size() > 2 && istarts_with(cl.word, "cd") && is_sep(cl.word[2])) ||
           iequals(cl.raw, "cd..");
}
// Only the command word counts: "cd\x y" goes to x.
Outcome change_to_joined(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return entered(shell, unquote_path(cl.word.substr(2)));
}

bool drive_letter(const Shell&, const DispatchContext&, const CommandLine& cl) {
    const std::string& w = cl.word;
    return w.size() >= 2 && w[1] == ':' && (w.size() == 2 || (w.size() == 3 && is_sep(w[2])));
}
Outcome change_drive_or_root(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    // A letter outside the map names no drive, and "q:" alone is then no directory either.
    if (cl.word.size() == 2 && shell.drives.find(cl.word[0]) == nullptr) return failure();
    return entered(shell, cl.word);
}

bool chdir_root(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return cl.word.size() == 6 && istarts_with(cl.word, "chdir") && is_sep(cl.word[5]);
}
// chdir\ goes to the current drive's root (chdir/ to the root of the file system).
Outcome change_to_root(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return entered(shell, cl.word.substr(5));
}

bool cd_back(const Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return (cl.word == "cd-" && shell.cwd) || cl.word == "chdir-";
}
Outcome change_back(Shell& shell, const DispatchContext&, const CommandLine&) {
    return shell.pcwd ? entered(shell, *shell.pcwd) : failure();
}

bool cd_home(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return cl.word == "cd~" || cl.word == "chdir~";
}
Outcome change_home(Shell& shell, const DispatchContext&, const CommandLine&) {
    // An empty HOME names no directory, as for "~" itself.
    if (const char* home = std::getenv("HOME"); home && *home) return entered(shell, home);
    err_printf("Cannot process ~ - HOME undefined\n");
    return failure();
}

bool alias_invocation(const Shell& shell, const DispatchContext& c, const CommandLine& cl);
bool association_invocation(const Shell& shell, const DispatchContext& c, const CommandLine& cl);

// The line's first word as sh runs it: tildes expanded, quotes off, and without the backslash
// that puts a word past the aliases ("\ls" is ls).
std::string first_word_run(const CommandLine& cl) {
    const std::vector<std::string> words = sh_words(cl.raw);
    if (words.empty()) return {};
    std::string word = unquote_path(expand_tildes(words.front(), false));
    if (!word.empty() && word[0] == '\\') word.erase(0, 1);
    return word;
}

// The word names a command of the shell's that takes the line: a built-in, "ext", or an alias
// or an association that would take it.
bool shell_takes_word(const Shell& shell, const DispatchContext& c, const CommandLine& cl,
                      const std::string& word) {
    const CommandWord* w = command_named(word);
    return (w != nullptr && (w->place == Place::builtin || w->place == Place::after_directory)) ||
           alias_invocation(shell, c, cl) || association_invocation(shell, c, cl);
}

// The line as a path: "~" expanded outside quotes (quietly: a line that is no directory goes
// on to be run, and says it then), quotes removed.
std::string line_as_path(const CommandLine& cl) { return expand_tildes(cl.raw, false); }

bool assignments(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return assignments_alone(cl);
}

// A line that names a directory, unless its first word is a command that runs the line: one of
// the shell's own, or one sh runs under that very name (its own words, a program along PATH).
// So whatever directory someone named like a line ("ls -l", "git pull"), the line runs as
// typed. A program alone on the line, named like the directory, is run by this step itself.
bool line_names_directory(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    if (::names_directory(shell.drives, line_as_path(cl)) == 0) return false;
    const std::string word = first_word_run(cl);
    if (word.empty()) return true;
    if (shell_takes_word(shell, c, cl, word)) return false;
    if (sh_words(cl.raw).size() == 1) {
        std::string program = unquote_path(line_as_path(cl));
        if (locate_pathed_executable(program)) return true;
    }
    return !sh_has_command(word);
}
// Entered, unless a program of that name exists: then the program runs (a trailing separator
// always means the directory).
Outcome enter_or_run(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string dir = unquote_path(line_as_path(cl));
    std::string program = dir;
    if ((!dir.empty() && is_sep(dir.back())) || !locate_pathed_executable(program)) {
        return entered(shell, dir);
    }
    Outcome out;
    out.status = run_program_named_like_dir(shell, cl.raw, program);
    return out;
}

// A name defined empty ("alias =x") is listed but never invoked, not even by an empty quoted
// word ("").
bool alias_invocation(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return !c.inside(Origin::alias) && !cl.word.empty() && find_alias(shell.aliases, cl.word);
}
Outcome invoke_alias(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    const std::string text = find_alias(shell.aliases, cl.word)->text;
    dispatch_expansion(shell, c.nested(Origin::alias), text, cl.rest);
    return done();
}

// The command word read as the shell's own commands read a path ('my notes.txt', as completion
// writes it, is the file my notes.txt).
bool association_invocation(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    std::string word = cl.command;
    std::string command;
    return !c.inside(Origin::association) && find_association(shell.associations, word, command);
}
Outcome invoke_association(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    std::string word = cl.command;
    std::string command;
    find_association(shell.associations, word, command);
    dispatch_expansion(shell, c.nested(Origin::association), command, cl.raw);
    return done();
}

bool anything(const Shell&, const DispatchContext&, const CommandLine&) { return true; }

// The forms a line can take, in the order they are tried; the first that matches handles it.
// A line that may run for long (a program, a job in the foreground, a file's lines, a scan or
// a chooser) is recorded before it starts, so that a hang-up meanwhile cannot lose it.
constexpr std::array kForms = {
    // "h $*" lists the history.
    Form{"history listing", command_word_at<Place::first>, run_command_word, Records::per_builtin},
    Form{"recall inside a recalled line", recall_inside_recall, launch_plainly, Records::before},
    Form{"history recall", recall, recall_command, Records::never},  // the recalled line records
    // Before the cd forms and the built-ins: "cd $*" substitutes first.
    Form{"$*", last_word, substitute_last_word, Records::never},  // the rebuilt line records
    // Before the forms its first command may take; the typed line records, not its parts.
    Form{"list", session_command_list, run_session_list, Records::before},
    Form{"cd, chdir", cd_with_argument, run_command_word, Records::per_builtin},
    Form{"cd\\x, cd/x, cd..", cd_joined, change_to_joined, Records::after, true},
    Form{"drive letter", drive_letter, change_drive_or_root, Records::after, true},
    Form{"chdir\\", chdir_root, change_to_root, Records::after, true},
    Form{"cd-, chdir-", cd_back, change_back, Records::after, true},
    Form{"cd~, chdir~", cd_home, change_home, Records::after, true},
    Form{"%N, %N &", job_spec_line, job_spec_builtin, Records::before},
    // After the cd family, so an alias or built-in never takes a cd spelling.
    Form{"built-in", command_word_at<Place::builtin>, run_command_word, Records::per_builtin},
    Form{"NAME=VALUE", assignments, assignments_builtin, Records::after},
    // Before ext and the invocations; a line whose first word is one of them is not its.
    Form{"directory", line_names_directory, enter_or_run, Records::before},
    Form{"ext", command_word_at<Place::after_directory>, run_command_word, Records::per_builtin},
    // Both record the typed line before the expansion runs; the expansion is not recorded.
    Form{"alias invocation", alias_invocation, invoke_alias, Records::before},
    Form{"association invocation", association_invocation, invoke_association, Records::before},
    Form{"launch", anything, launch_step, Records::before},
};

bool changes_session(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    if (const CommandWord* w = command_named(cl.word); w != nullptr && w->session) return true;
    for (const Form& form : kForms) {
        if (form.session && form.recognise(shell, c, cl)) return true;
    }
    return false;
}

bool records_typed_line(Records rule, const CommandLine& cl) {
    switch (rule) {
    case Records::after: return true;
    case Records::with_argument: return !cl.argument.empty();
    default: return false;
    }
}

}  // namespace

bool is_exit_line(std::string_view line) { return iequals(right_trim(left_just(line)), "exit"); }

Outcome dispatch_line(Shell& shell, const DispatchContext& context, std::string line) {
    const CommandLine cl(std::move(line));
    context.note_line(cl.raw);
    if (is_exit_line(cl.raw)) throw ShellExit{0};
    // Settings files that source each other, or a recall inside one, would otherwise nest
    // until the stack runs out.
    if (context.depth() >= kDispatchDepthMax) {
        err_printf("Commands nested too deeply: %s\n", visible(cl.raw).c_str());
        shell.last_status = 1;
        return failure();
    }
    for (const Form& form : kForms) {
        if (!form.recognise(shell, context, cl)) continue;
        const Records rule = form.records == Records::per_builtin ? find_command(cl)->records : form.records;
        if (rule == Records::before) record(shell, context, cl.raw);
        shell.last_status = 0;  // a line the form dispatches in turn may set it
        Outcome out = form.run(shell, context, cl);
        if (out.status) shell.last_status = *out.status;
        if (records_typed_line(rule, cl)) record(shell, context, out.recorded_as.value_or(cl.raw));
        return out;
    }
    return {};
}
