// The entries of the directory the word names (the current one when it names none).
#include <string>

#include "complete/candidates.h"
#include "complete/sources.h"
#include "complete/token.h"

namespace {

bool applies(const CompletionWord& w) { return w.var == VarForm::none; }

void gather(const CompletionWord& w, const SourceContext& context, CandidateSink& out) {
    const std::string path = completion_dir(context.drives, w.dir);
    if (path.empty()) return;  // no directory the shell can reach
    EntryFilter filter;
    filter.name = w.name;
    filter.blanks = context.blanks;
    filter.dirs_only = w.dirs_only;
    for_each_candidate(context.cache, path, filter, [&](std::string_view name) { out.add(name); });
}

}  // namespace

extern const Source kFileSource{CandidateKind::file, applies, gather};
