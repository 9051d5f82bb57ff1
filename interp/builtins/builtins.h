// What the built-ins share, and the dispatcher's forms that live beside them (a job spec
// alone, a line of assignments). The table of the command words is interp/builtins/table.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interp/command_line.h"
#include "interp/dispatch.h"

// What a command about jobs does first. Without job control, with Needs::control, it says
// "COMMAND: no job control" and the command fails. Otherwise the jobs that ended or stopped
// since the prompt are reported, so that no spec names a job already gone.
enum class Needs { control, nothing };
bool begin_job_command(Shell& shell, const char* command, Needs needs);
// The job a word names: a spec ("%N", "N", "%+", "%-", "%name", "%?text"; "" is the current
// job), or with Names::specs_and_pids a process id for a word without "%". None, said on
// standard error, when no job fits: "COMMAND: no such job", or with Said::with_word
// "COMMAND: WORD: no such job".
enum class Said { command, with_word };
enum class Names { specs, specs_and_pids };
Job* named_job(Shell& shell, const char* command, std::string_view word, Said said,
               Names names = Names::specs);

// A job spec alone ("%1", "%+", "%-", "%name") brings the job to the foreground; with "&"
// after it the job goes on in the background. A form of the dispatcher's own.
bool job_spec_line(const Shell&, const DispatchContext&, const CommandLine&);
Outcome job_spec_builtin(Shell&, const DispatchContext&, const CommandLine&);
// A line of NAME=VALUE words and nothing else: each variable set in the session, as sh does.
Outcome assignments_builtin(Shell&, const DispatchContext&, const CommandLine&);
bool assignments_alone(const CommandLine& cl);
// The line holds no pipe, redirection or background "&" outside quotes: the environment
// commands take it; any other goes to sh.
bool plain_assignments(const CommandLine& cl);

// A name sh takes for a variable: a letter or "_", then letters, digits and "_".
bool is_variable_name(std::string_view name);
// The value of an assignment word after its "=", as sh gives it: quotes taken off, $NAME and
// ${NAME} replaced outside single quotes (an unset one by nothing), "~" at its start or after
// a ":" made a home directory. None, with `why` set, for what only sh could do ($(...)) and for
// a quote left open.
std::optional<std::string> assignment_value(std::string_view typed, std::string& why);

// A path argument of the shell's own commands (cd, source, alias -w): "~" expanded outside
// quotes, as sh does (a quoted name that begins with one stays a name), then quotes removed.
std::string path_argument(std::string_view text);

// Longest assignment "set" takes after its %-references are expanded.
inline constexpr std::size_t kAssignmentMax = 1023;
// The assignment with every %NAME% replaced by the variable's value (nothing for an unset one;
// an unclosed "%" stays as typed). None when longer than kAssignmentMax.
std::optional<std::string> expand_set_references(std::string_view assignment);
// LD_LIBRARY_PATH for the begin path, the inherited value and the end path (";" becomes ":",
// only the entries that start with "/").
std::string compose_library_path(std::string_view begin, std::string_view inherited, std::string_view end);
// LD_LIBRARY_PATH for the next program, from the shell's library paths; unset when nothing
// absolute is left.
void apply_library_path(const LibraryPaths& paths);
// A variable of the session set or removed, the name as given, and what the shell keeps from
// it (the library paths, the drive map). A PATH or a library path with entries that are not
// absolute is said so on standard error.
void assign_variable(Shell& shell, const std::string& name, const std::string& value);
void remove_variable(Shell& shell, const std::string& name);
// Every environment string, one a line, as "set" and "export" list them.
void list_environment();
