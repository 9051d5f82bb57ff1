// Variable names after "$", "${" or a "%" in the value of a "set".
#include "complete/commands.h"
#include "complete/sources.h"
#include "complete/token.h"

namespace {

bool applies(const CompletionWord& w) { return w.var != VarForm::none; }

void gather(const CompletionWord& w, const SourceContext&, CandidateSink& out) {
    for (const std::string& n : environment_names())
        if (name_matches(n, w.var_name)) out.add(n);
}

}  // namespace

extern const Source kVariableSource{CandidateKind::variable, applies, gather};
