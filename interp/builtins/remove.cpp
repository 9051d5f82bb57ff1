// "unalias" and "unext": one entry out of a named table.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/util.h"
#include "interp/builtins/builtins.h"

namespace {

struct Messages {
    const char* usage;    // no name given
    const char* empty;    // the table has no entries
    const char* no_such;  // "%s": the name given
};

template <typename Entry, typename Key>
void remove_named(std::vector<Entry>& table, const CommandLine& cl, Key key, const Messages& say) {
    if (cl.words.size() < 2) {
        std::printf("%s\n", say.usage);
        return;
    }
    if (table.empty()) {
        std::printf("%s\n", say.empty);
        return;
    }
    const std::string& name = cl.words[1];
    const auto it = std::find_if(table.begin(), table.end(), [&](const Entry& e) { return iequals(key(e), name); });
    if (it != table.end()) {
        table.erase(it);
    } else {
        std::printf(say.no_such, visible(name).c_str());
    }
    if (table.empty()) table.shrink_to_fit();
}

}  // namespace

Outcome unalias_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    remove_named(shell.aliases, cl, [](const Alias& a) { return a.name; },
                 {"unalias <keyword>", "no aliases defined", "no such alias: '%s'\n"});
    return {};
}

Outcome unext_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    remove_named(shell.associations, cl, [](const Association& a) { return a.extension; },
                 {"unext <extension>", "no extensions defined", "no such extension defined: '%s'\n"});
    return {};
}
