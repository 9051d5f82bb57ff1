#include "interp/command_names.h"

#include <iterator>

#include "interp/builtins/builtins.h"
#include "interp/shell.h"

namespace {

// Command words the dispatcher recognises as forms of its own rather than through the
// built-ins' table.
constexpr const char* kFormWords[] = {"cd", "chdir", "exit", "ext", "h", "history"};

}  // namespace

std::vector<std::string> command_names(const Shell& shell) {
    std::vector<std::string> names = builtin_names();
    names.insert(names.end(), std::begin(kFormWords), std::end(kFormWords));
    for (const Alias& a : shell.aliases)
        if (!a.name.empty()) names.push_back(a.name);
    return names;
}
