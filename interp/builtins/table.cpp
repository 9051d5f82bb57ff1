/*
 * Maps the first word of a command line to the handler that runs it, with the help text and the
 * recording rule kept in the same row. The rows are built once, on the first call of
 * command_words, and do not change afterwards. command_named scans them by word alone, and
 * find_command then lets the row's own test refuse the whole line. A nullptr from either means
 * that no row takes it. Lines such as "%1" or "A=1" begin with no word of the table, so they are
 * not found here.
 */
#include "interp/builtins/table.h"

#include "base/util.h"
#include "interp/builtins/builtins.h"

// The handlers, each in a file of its own in interp/builtins.
Outcome alias_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Goes through the same lookup as fg: job control must be on, and the jobs are reported before the
// spec is looked up.
Outcome bg_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Runs for both the "cd" and the "chdir" row.
Outcome cd_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Looks for "alias" anywhere in the line, in any case; every other line, "clear" alone included,
// empties the history.
Outcome clear_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Leaves by throwing ShellExit, so an Outcome comes back only on a bad argument. The status is cut
// to its low byte: "exit 300" gives 44 and "exit -1" gives 255.
Outcome exit_builtin(Shell&, const DispatchContext&, const CommandLine&);
// A name without "=" is only checked for its spelling; nothing is set for it.
Outcome export_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome ext_builtin(Shell&, const DispatchContext&, const CommandLine&);
// The job's status becomes both the outcome's status and the shell's program_status.
Outcome fg_builtin(Shell&, const DispatchContext&, const CommandLine&);
// "help on" and "help off" change PROMPT in the environment; other words go to man.
Outcome help_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome help_topics_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome history_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome jobs_builtin(Shell&, const DispatchContext&, const CommandLine&);
// The signal is SIGTERM unless a first word such as "-9" names another and a second word follows
// it.
Outcome kill_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome qdx_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Drops one trailing backslash and hands the shorter line back in recorded_as.
Outcome rd_builtin(Shell&, const DispatchContext&, const CommandLine&);
// The name is put in capitals before use: "set path=/bin" sets PATH, and "set path=" removes it.
Outcome set_builtin(Shell&, const DispatchContext&, const CommandLine&);
// Passes its context on to the settings reader, and leaves the status to the lines read.
Outcome source_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome title_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome unalias_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome unext_builtin(Shell&, const DispatchContext&, const CommandLine&);
// "-f" makes it skip the names after it until a "-v": "unset -f a -v b" removes only b.
Outcome unset_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome verify_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome wait_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome which_builtin(Shell&, const DispatchContext&, const CommandLine&);

namespace {

// A "set" with a pipe or an output redirection is a command for /bin/sh.
bool plain_set(const CommandLine& cl) { return cl.raw.find_first_of("|>") == std::string::npos; }

}  // namespace

// To add a command, declare its handler above and give it one row. Designated initializers must
// follow the order in which the struct declares its members, which the rows show as name, place,
// run, records, session, offered, help, accepts; a member left out takes the struct's default. Two
// words may share a handler, as "history" and "h" do, but each needs its own row. Rows with
// Place::help_only have no handler and exist for their help text.
const std::vector<CommandWord>& command_words() {
    // Rows are looked up by their word, each word once; the order is the help's. A row with a
    // topic listed by "?" stands where the list has it.
    static const std::vector<CommandWord> table = {
        {.name = "alias",
         .run = alias_builtin,
         .records = Records::before,
         .session = true,
         .help = {.item = "alias [options...]",
                  .lines = {"\talias : list current aliases\n",
                            "\talias <keyword> : display specific alias\n",
                            "\talias <keyword>[ = ]<alias command> : set alias\n",
                            "\tsource <filename> : read in aliases and environment settings from file\n",
                            "\talias -w <filename> : write current aliases to file\n"}}},
        {.name = "clear",
         .run = clear_builtin,
         .records = Records::never,
         .help = {.item = "clear [history | alias]",
                  .lines = {"\tclear history : clear history commands [default]\n",
                            "\tclear alias : clear current aliases\n"}}},
        // "exit" alone never gets here: the dispatcher ends the shell for it first.
        {.name = "exit",
         .run = exit_builtin,
         .records = Records::never,
         .session = true,
         .help = {.item = "exit (<Alt-x>)",
                  .lines = {"\texit (<Alt-x>) : exit from KESTRUNE\n", "\texit <n> : exit with status n\n"}}},
        {.name = "export",
         .run = export_builtin,
         .session = true,
         .help = {.lines = {"\texport : list the environment\n",
                            "\texport <name>=<value> ... : set variables, as sh does\n"}},
         .accepts = plain_assignments},
        {.name = "ext",
         .place = Place::after_directory,
         .run = ext_builtin,
         .session = true,
         .help =
             {.item = "ext [options ...]",
              .lines =
                  {"\text : list current extension definitions\n",
                   "\text <extension> : display specific extension definition\n",
                   "\text <extension>[ = ]<command> : set extension definition\n",
                   "\text -w [<filename>] : write extension definitions to the settings file (or file)\n"}}},
        {.name = "file",
         .place = Place::help_only,
         .offered = false,
         .help = {.item = "file name completion (<Tab>)",
                  .match = TopicMatch::prefix,
                  .lines = {"\tfile name completion (<Tab>) : completes file name\n"}}},
        {.name = "history",
         .place = Place::first,
         .run = history_builtin,
         .records = Records::never,
         .help = {.item = "history (h)", .lines = {"\thistory (h) : list history commands\n"}}},
        {.name = "keys",
         .place = Place::help_only,
         .offered = false,
         .help =
             {.lines =
                  {"\t<Ctrl-r> : search the history, other shells' saved lines too; type to narrow, "
                   "<Enter> takes the line\n",
                   "\t<Tab><Tab> : list the matches while the word is ambiguous\n",
                   "\t<Ctrl-w> : delete the blank-delimited word before the cursor\n",
                   "\t<Alt-Backspace> : delete the word before the cursor\n",
                   "\t<Alt-d> : delete to the end of the next word\n",
                   "\t<Ctrl-u> : delete to the start of the line (as <Ctrl-Home>)\n",
                   "\t<Ctrl-y> : insert the text deleted last\n",
                   "\t<Alt-.> : insert the last word of the newest history entry; again, the one "
                   "before\n",
                   "\t<Right>, <End>, <Ctrl-e>, <Ctrl-f> at the end of the line : take the suggestion "
                   "shown after the cursor (KESTRUNE_SUGGEST=off turns it off)\n",
                   "\t<Alt-f>, <Ctrl-Right> at the end of the line : take the suggestion's next word\n"}}},
        {.name = "kill",
         .run = kill_builtin,
         .records = Records::with_argument,
         .help = {.item = "kill <pid>",
                  .lines = {"\tkill <pid> : kill process pid (hex or decimal)\n",
                            "\tkill [-<signal>] %<job> : signal every process of a job (see jobs, fg, bg, "
                            "wait)\n"}}},
        {.name = "popup",
         .place = Place::help_only,
         .offered = false,
         .help = {.item = "popup history window (<Alt-h>)",
                  .match = TopicMatch::prefix,
                  .lines = {"\t < Alt-h> pops up a window containing commands in history\n"}}},
        {.name = "source",
         .run = source_builtin,
         .records = Records::before,
         .session = true,
         .help = {.item = "source <filename>",
                  .match = TopicMatch::prefix,
                  .lines = {"\tread in a file containing environment settings and aliases\n"}}},
        {.name = "title",
         .run = title_builtin,
         .session = true,
         .help = {.item = "title <name>", .lines = {"\ttitle <name> : set the window title name\n"}}},
        {.name = "unalias",
         .run = unalias_builtin,
         .session = true,
         .help = {.item = "unalias <keyword>", .lines = {"\tunalias <keyword> : unset alias\n"}}},
        {.name = "unext",
         .run = unext_builtin,
         .session = true,
         .help = {.item = "unext <extension>",
                  .lines = {"\tunext <extension> : unset extension definition\n"}}},
        {.name = "unset",
         .run = unset_builtin,
         .session = true,
         .help = {.lines = {"\tunset <name> ... : remove variables\n"}},
         .accepts = plain_assignments},
        {.name = "which",
         .run = which_builtin,
         .help = {.item = "which <executable>",
                  .lines = {"\twhich <executable> : locate pathed executable\n"}}},
        {.name = "qdx",
         .run = qdx_builtin,
         .records = Records::before,
         .session = true,
         .help = {.item = "qdx <directory>",
                  .lines = {"\tqdx <directory> : quick directory changer\n",
                            "\tqdx <drive:>    : force rescan drive\n"}}},

        // Words "?" has no topic for.
        {.name = "?", .run = help_topics_builtin, .offered = false, .help = {.none = "the help itself"}},
        {.name = "h",
         .place = Place::first,
         .run = history_builtin,
         .records = Records::never,
         .help = {.none = "\"? h\" says nothing: the history's topic names h"}},
        {.name = "cd",
         .place = Place::directory_change,
         .run = cd_builtin,
         .records = Records::before,
         .session = true,
         .help = {.none = "the manual page has it"}},
        {.name = "chdir",
         .place = Place::directory_change,
         .run = cd_builtin,
         .records = Records::before,
         .session = true,
         .help = {.none = "the manual page has it"}},
        {.name = "help",
         .run = help_builtin,
         .records = Records::before,
         .help = {.none = "it opens the manual page"}},
        {.name = "set",
         .run = set_builtin,
         .session = true,
         .help = {.none = "the manual page has it"},
         .accepts = plain_set},
        {.name = "rd", .run = rd_builtin, .help = {.none = "the manual page has it"}},
        {.name = "rmdir", .run = rd_builtin, .help = {.none = "the manual page has it"}},
        {.name = "verify", .run = verify_builtin, .help = {.none = "the manual page has it"}},
        {.name = "jobs",
         .run = jobs_builtin,
         .help = {.none = "the manual page has it; kill's topic points to it"}},
        {.name = "fg",
         .run = fg_builtin,
         .records = Records::before,
         .help = {.none = "the manual page has it; kill's topic points to it"}},
        {.name = "bg",
         .run = bg_builtin,
         .help = {.none = "the manual page has it; kill's topic points to it"}},
        {.name = "wait",
         .run = wait_builtin,
         .records = Records::before,
         .help = {.none = "the manual page has it; kill's topic points to it"}},
    };
    // The static table lives until the program ends, so callers may keep pointers to its rows.
    return table;
}

// A linear scan that ignores case, so "H" finds the row "h". An empty or unknown word gives
// nullptr. It does not consult accepts, so a row found here may still refuse the line.
const CommandWord* command_named(std::string_view word) {
    for (const CommandWord& w : command_words()) {
        // Help-only rows are passed over because they have no handler to run: "keys" gives nullptr
        // although it has a row. The loop variable must stay a reference, since the address
        // returned has to be that of the row in the table and not of a copy.
        if (w.place != Place::help_only && iequals(word, w.name)) return &w;
    }
    return nullptr;
}

// The lookup for a line about to be run: the word picks the row, then the row judges the whole
// line.
const CommandWord* find_command(const CommandLine& cl) {
    const CommandWord* w = command_named(cl.word);
    // The null check has to come first, as the rest reads through w. A row without accepts takes
    // any line. With "set A=1" plain_set finds neither "|" nor ">" and the row is returned; with
    // "set | sort" the word matches too, but the test fails and the result is nullptr, the same as
    // for a word that is not in the table.
    return w != nullptr && (w->accepts == nullptr || w->accepts(cl)) ? w : nullptr;
}
