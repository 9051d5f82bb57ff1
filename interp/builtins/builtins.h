// The shell's built-in commands: one table of {name, handler, recording rule}.
#pragma once

#include <string>
#include <vector>

#include <optional>
#include <string>
#include <string_view>

#include "interp/command_line.h"
#include "interp/dispatch.h"

using BuiltinRun = Outcome (*)(Shell&, const DispatchContext&, const CommandLine&);

struct Builtin {
    const char* name;  // the command word, any letter case
    BuiltinRun run;
    Records records;
    // Some lines of the name are not the built-in's ("set" with a pipe goes to /bin/sh).
    bool (*accepts)(const CommandLine&) = nullptr;
};

// The built-in the line's command word names, or none.
const Builtin* find_builtin(const CommandLine& cl);
// The names of the built-ins, for completing a command word.
std::vector<std::string> builtin_names();

// Handlers (interp/builtins/*.cpp).
Outcome clear_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome help_topics_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome help_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome set_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome alias_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome unalias_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome rd_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome kill_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome which_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome source_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome verify_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome qdx_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome title_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome unext_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome ext_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome jobs_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome fg_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome bg_builtin(Shell&, const DispatchContext&, const CommandLine&);
Outcome wait_builtin(Shell&, const DispatchContext&, const CommandLine&);
// A job spec alone ("%1", "%+", "%-", "%name") brings the job to the foreground; with "&"
// after it the job goes on in the background. A form of the dispatcher's own.
bool job_spec_line(const Shell&, const DispatchContext&, const CommandLine&);
Outcome job_spec_builtin(Shell&, const DispatchContext&, const CommandLine&);

// A path argument of the shell's own commands (cd, source, alias -w): quotes removed and "~"
// expanded. Where it holds a pair of single quotes, as completion writes a name, "~" is
// expanded only outside quotes, as sh does, so a quoted name that begins with one stays a name.
std::string path_argument(std::string_view text);

// Longest assignment "set" takes after its %-references are expanded.
inline constexpr std::size_t kAssignmentMax = 1023;
// The assignment with every %NAME% replaced by the variable's value (an unset one stays as
// %NAME% upper-cased; an unclosed "%" stays as typed). None when longer than kAssignmentMax.
std::optional<std::string> expand_set_references(std::string_view assignment);
// LD_LIBRARY_PATH for the begin path, the inherited value and the end path (";" becomes ":",
// empty parts dropped).
std::string compose_library_path(std::string_view begin, std::string_view inherited, std::string_view end);
// LD_LIBRARY_PATH for the next program, from the shell's library paths.
void apply_library_path(const LibraryPaths& paths);
