// The dispatcher: the forms a line can take, tried in a fixed order, and the one place that
// records lines in the history.
#include "interp/dispatch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "base/drives.h"
#include "base/globals.h"
#include "base/util.h"
#include "interp/alias.h"
#include "interp/builtins/builtins.h"
#include "interp/command_line.h"
#include "interp/ext.h"
#include "interp/find_dir.h"
#include "interp/launch.h"
#include "interp/path_search.h"
#include "interp/recall.h"

DispatchContext DispatchContext::nested(Origin origin, std::optional<FileId> file) const {
    DispatchContext inner(origin);
    inner.outer_ = this;
    inner.depth_ = depth_ + 1;
    inner.file_ = file;
    const bool made_by_shell =
        origin == Origin::alias || origin == Origin::association || origin == Origin::settings_file;
    inner.record_ = record_ && !made_by_shell;
    inner.save_ = save_;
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
    Records records;  // Records::per_builtin: the built-in's own row says
};

bool word_is(const CommandLine& cl, const char* keyword) { return iequals(cl.word, keyword); }
bool is_sep(char c) { return c == '\\' || c == '/'; }

// A line that "$*" or a recall produced is not substituted or recalled again, so one that
// still holds "$*" or "!!" cannot recurse without end. Lines it produces in turn (an alias
// expansion) are ordinary again; the alias and association origins bound those.
bool history_forms_apply(const Shell& shell, const DispatchContext& c) {
    return !shell.history.empty() && c.origin() != Origin::recall && c.origin() != Origin::last_word;
}

bool is_recall_form(const CommandLine& cl) {
    return cl.word.size() >= 2 && (cl.word[0] == '!' || cl.word[0] == '^');
}

Outcome done() { return {}; }
// A directory change: failed when the change did not happen.
Outcome entered(const Shell& shell, bool ok) {
    if (!ok) return failure();
    dir_entered(shell.drives);
    return done();
}

// ---- recognisers and actions, in table order -------------------------------------------------

bool history_listing(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return word_is(cl, "h") || word_is(cl, "history");
}
Outcome print_history(Shell& shell, const DispatchContext&, const CommandLine&) {
    shell.history.print();
    return done();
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
    const std::string rebuilt = cl.word + " " + get_last_token(shell.history.newest());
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

bool cd_with_argument(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return word_is(cl, "cd") || word_is(cl, "chdir");
}
Outcome change_directory(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = path_argument(cl.argument);
    if (arg.empty()) {
        const std::string here = shell.cwd ? *shell.cwd : get_cwd();
        std::printf("%s\n", ::isatty(STDOUT_FILENO) ? visible(here).c_str() : here.c_str());
    } else if (arg == "-") {
        return entered(shell, shell.pcwd && changedir(shell.drives, *shell.pcwd) == 0);
    } else if (changedir(shell.drives, arg) != 0) {
        if (!shell.options.auto_finder) {
            err_printf("Cannot change to this directory: %s\n", visible(arg).c_str());
            return failure();
        }
        const auto found = find_directory(shell.keyboard, shell.drives, arg, false, &shell.widths);
        if (!found || !enter_found_dir(shell.drives, *found)) return failure();
    } else {
        dir_entered(shell.drives);
    }
    return done();
}

bool cd_joined(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return (cl.word.size() > 2 && istarts_with(cl.word, "cd") && is_sep(cl.word[2])) ||
           iequals(cl.raw, "cd..");
}
// Only the command word counts: "cd\x y" goes to x.
Outcome change_to_joined(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return entered(shell, changedir(shell.drives, unquote_path(cl.word.substr(2))) == 0);
}

bool drive_letter(const Shell&, const DispatchContext&, const CommandLine& cl) {
    const std::string& w = cl.word;
    return w.size() >= 2 && w[1] == ':' && (w.size() == 2 || (w.size() == 3 && is_sep(w[2])));
}
Outcome change_drive_or_root(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    Drives& drives = shell.drives;
    return entered(shell,
                   (cl.word.size() == 2 ? drives.change_to(cl.word[0]) : changedir(drives, cl.word)) == 0);
}

bool chdir_root(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return cl.word.size() == 6 && istarts_with(cl.word, "chdir") && is_sep(cl.word[5]);
}
// chdir\ goes to the current drive's root (chdir/ to the root of the file system).
Outcome change_to_root(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return entered(shell, changedir(shell.drives, cl.word.substr(5)) == 0);
}

bool cd_back(const Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return (cl.word == "cd-" && shell.cwd) || cl.word == "chdir-";
}
Outcome change_back(Shell& shell, const DispatchContext&, const CommandLine&) {
    return entered(shell, shell.pcwd && changedir(shell.drives, *shell.pcwd) == 0);
}

bool cd_home(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return cl.word == "cd~" || cl.word == "chdir~";
}
Outcome change_home(Shell& shell, const DispatchContext&, const CommandLine&) {
    // An empty HOME names no directory, as for "~" itself.
    if (const char* home = std::getenv("HOME"); home && *home)
        return entered(shell, changedir(shell.drives, home) == 0);
    err_printf("Cannot process ~ - HOME undefined\n");
    return failure();
}

bool builtin(const Shell&, const DispatchContext&, const CommandLine& cl) {
    return find_builtin(cl) != nullptr;
}
Outcome run_builtin(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    return find_builtin(cl)->run(shell, c, cl);
}

bool line_names_directory(const Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return ::names_directory(shell.drives, cl.raw) != 0;
}
// Entered, unless a program of that name exists: then the program runs (a trailing separator
// always means the directory).
Outcome enter_or_run(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string dir = unquote_path(cl.raw);
    std::string program = dir;
    if ((!dir.empty() && is_sep(dir.back())) || !locate_pathed_executable(program)) {
        return entered(shell, changedir(shell.drives, dir) == 0);
    }
    Outcome out;
    out.status = run_program_named_like_dir(shell, cl.raw, program);
    return out;
}

bool ext_command(const Shell&, const DispatchContext&, const CommandLine& cl) { return word_is(cl, "ext"); }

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

bool association_invocation(const Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    std::string word = cl.word;
    std::string command;
    return !c.inside(Origin::association) && find_association(shell.associations, word, command);
}
Outcome invoke_association(Shell& shell, const DispatchContext& c, const CommandLine& cl) {
    std::string word = cl.word;
    std::string command;
    find_association(shell.associations, word, command);
    dispatch_expansion(shell, c.nested(Origin::association), command, cl.raw);
    return done();
}

bool anything(const Shell&, const DispatchContext&, const CommandLine&) { return true; }

// The forms a line can take, in the order they are tried; the first that matches handles it.
// A line that may start a program is recorded before it starts, so that a hang-up while it
// runs cannot lose it.
constexpr std::array kForms = {
    Form{"history listing", history_listing, print_history, Records::never},
    Form{"recall inside a recalled line", recall_inside_recall, launch_plainly, Records::before},
    Form{"history recall", recall, recall_command, Records::never},  // the recalled line records
    // Before the cd forms and the built-ins: "cd $*" substitutes first.
    Form{"$*", last_word, substitute_last_word, Records::never},  // the rebuilt line records
    Form{"cd, chdir", cd_with_argument, change_directory, Records::after},
    Form{"cd\\x, cd/x, cd..", cd_joined, change_to_joined, Records::after},
    Form{"drive letter", drive_letter, change_drive_or_root, Records::after},
    Form{"chdir\\", chdir_root, change_to_root, Records::after},
    Form{"cd-, chdir-", cd_back, change_back, Records::after},
    Form{"cd~, chdir~", cd_home, change_home, Records::after},
    Form{"%N, %N &", job_spec_line, job_spec_builtin, Records::after},
    // After the cd family, so an alias or built-in never takes a cd spelling.
    Form{"built-in", builtin, run_builtin, Records::per_builtin},
    // Before ext and the invocations: a directory named "ext" or like an alias is entered.
    Form{"directory", line_names_directory, enter_or_run, Records::before},
    Form{"ext", ext_command, ext_builtin, Records::after},
    // Both record the typed line before the expansion runs; the expansion is not recorded.
    Form{"alias invocation", alias_invocation, invoke_alias, Records::before},
    Form{"association invocation", association_invocation, invoke_association, Records::before},
    Form{"launch", anything, launch_step, Records::before},
};

bool records_typed_line(Records rule, const CommandLine& cl) {
    switch (rule) {
    case Records::after: return true;
    case Records::with_argument: return !cl.argument.empty();
    default: return false;
    }
}

}  // namespace

Outcome dispatch_line(Shell& shell, const DispatchContext& context, std::string line) {
    const CommandLine cl(std::move(line));
    context.note_line(cl.raw);
    if (iequals(cl.raw, "exit")) throw ShellExit{0};
    // Settings files that source each other, or a recall inside one, would otherwise nest
    // until the stack runs out.
    if (context.depth() >= kDispatchDepthMax) {
        err_printf("Commands nested too deeply: %s\n", visible(cl.raw).c_str());
        shell.last_status = 1;
        return failure();
    }
    for (const Form& form : kForms) {
        if (!form.recognise(shell, context, cl)) continue;
        const Records rule = form.records == Records::per_builtin ? find_builtin(cl)->records : form.records;
        if (rule == Records::before) record(shell, context, cl.raw);
        shell.last_status = 0;  // a line the form dispatches in turn may set it
        Outcome out = form.run(shell, context, cl);
        if (out.status) shell.last_status = *out.status;
        if (records_typed_line(rule, cl)) record(shell, context, out.recorded_as.value_or(cl.raw));
        return out;
    }
    return {};
}
