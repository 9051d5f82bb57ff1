// "unalias" and "unext": one entry out of a named table.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/ext.h"

namespace {

// The first two are printed as they stand with a newline added; no_such is itself the printf
// format, so it brings its own newline and exactly one %s.
struct Messages {
    const char* usage;    // no name given
    const char* empty;    // the table has no entries
    const char* no_such;  // "%s": the name given
};

// `spelt` gives the table's spelling of the name typed.
template <typename Entry, typename Key, typename Spelt>
Outcome remove_named(std::vector<Entry>& table, const CommandLine& cl, Key key, Spelt spelt,
                     const Messages& say) {
    // words[0] is the command itself, so a name needs at least two words; words after the second
    // are ignored.
    if (cl.words.size() < 2) {
        std::printf("%s\n", say.usage);
        return failure();
    }
    if (table.empty()) {
        std::printf("%s\n", say.empty);
        return failure();
    }
    const std::string& name = cl.words[1];
    // Ignores case and stops at the first match, so one call removes at most one entry.
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const Entry& e) { return iequals(key(e), spelt(name)); });
    if (it == table.end()) {
        std::printf(say.no_such, visible(name).c_str());
        return failure();
    }
    table.erase(it);
    // Asks the vector to give back its memory once the last entry is gone.
    if (table.empty()) table.shrink_to_fit();
    return {};
}

}  // namespace

Outcome unalias_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    return remove_named(
        shell.aliases, cl, [](const Alias& a) { return a.name; },
        [](const std::string& name) { return std::string_view(name); },
        {"unalias <keyword>", "no aliases defined", "no such alias: '%s'\n"});
}

Outcome unext_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    // The typed word passes through extension_without_dot for the comparison only; the message
    // shows it as typed.
    return remove_named(
        shell.associations, cl, [](const Association& a) { return a.extension; },
        [](const std::string& name) { return extension_without_dot(name); },
        {"unext <extension>", "no extensions defined", "no such extension defined: '%s'\n"});
}
