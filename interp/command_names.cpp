#include "interp/command_names.h"

#include <iterator>

#include "interp/alias.h"

namespace {

// The words the dispatcher takes as its own commands.
constexpr const char* kBuiltinNames[] = {
    "alias", "cd", "chdir", "clear", "exit", "ext", "h", "help", "history", "kill", "qdx",
    "rd", "rmdir", "set", "source", "title", "unalias", "unext", "verify", "which",
};

}  // namespace

std::vector<std::string> command_names() {
    std::vector<std::string> names(std::begin(kBuiltinNames), std::end(kBuiltinNames));
    for (const Alias& a : alias_table)
        if (!a.name.empty()) names.push_back(a.name);
    return names;
}
