// The command word (first on the line, or after "|", ";", "&&", "||", "("): the shell's own
// commands (built-ins, aliases) and the programs along PATH.
#include <string>
#include <unordered_set>
#include <vector>

#include "complete/commands.h"
#include "complete/sources.h"
#include "complete/token.h"

namespace {

bool applies(const CompletionWord& w) { return w.var == VarForm::none && w.command_word && w.dir.empty(); }

bool passes(std::string_view name, const CompletionWord& w, BlankRule blanks) {
    if (!name_matches(name, w.name)) return false;
    if (blanks == BlankRule::any) return true;
    return (name.find(' ') != std::string_view::npos) == (blanks == BlankRule::with);
}

void gather(const CompletionWord& w, const SourceContext& context, CandidateSink& out) {
    // Each name once: a program named like a built-in or an alias is not offered again.
    std::unordered_set<std::string> taken;
    if (context.commands) {
        for (std::string& n : context.commands())
            if (passes(n, w, context.blanks) && taken.insert(n).second) out.add(n);
    }
    for (const std::string& n : context.programs.names())
        if (passes(n, w, context.blanks) && taken.count(n) == 0) out.add(n);
}

}  // namespace

extern const Source kCommandSource{CandidateKind::command, applies, gather};
