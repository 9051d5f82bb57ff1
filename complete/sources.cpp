#include "complete/sources.h"

// Each defined in its own file (source_*.cpp).
extern const Source kVariableSource;
extern const Source kCommandSource;
extern const Source kFileSource;

namespace {

// On the command word the commands come first, then the directories and files.
constexpr const Source* kSources[] = {
    &kVariableSource,
    &kCommandSource,
    &kFileSource,
};

}  // namespace

std::span<const Source* const> completion_sources() { return kSources; }

std::string_view typed_part(const CompletionWord& w) { return w.var != VarForm::none ? w.var_name : w.name; }
