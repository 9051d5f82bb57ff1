#include <array>

#include "base/util.h"
#include "interp/builtins/builtins.h"

namespace {

// A "set" with a pipe or an output redirection is a command for /bin/sh.
bool plain_set(const CommandLine& cl) { return cl.raw.find_first_of("|>") == std::string::npos; }

// The rows are looked up by name; no name is a prefix of another's row, so order is free.
constexpr std::array kBuiltins = {
    Builtin{"clear", clear_builtin, Records::never},
    Builtin{"?", help_topics_builtin, Records::after},
    Builtin{"help", help_builtin, Records::after},
    Builtin{"set", set_builtin, Records::after, plain_set},
    Builtin{"alias", alias_builtin, Records::before},
    Builtin{"unalias", unalias_builtin, Records::after},
    Builtin{"rd", rd_builtin, Records::after},
    Builtin{"rmdir", rd_builtin, Records::after},
    Builtin{"kill", kill_builtin, Records::with_argument},
    Builtin{"which", which_builtin, Records::after},
    Builtin{"source", source_builtin, Records::after},
    Builtin{"verify", verify_builtin, Records::after},
    Builtin{"qdx", qdx_builtin, Records::after},
    Builtin{"title", title_builtin, Records::after},
    Builtin{"unext", unext_builtin, Records::after},
    Builtin{"jobs", jobs_builtin, Records::after},
    Builtin{"fg", fg_builtin, Records::after},
    Builtin{"bg", bg_builtin, Records::after},
    Builtin{"wait", wait_builtin, Records::after},
    Builtin{"export", export_builtin, Records::after, plain_assignments},
    Builtin{"unset", unset_builtin, Records::after, plain_assignments},
    // "exit" alone never gets here: the dispatcher ends the shell for it first.
    Builtin{"exit", exit_builtin, Records::never},
};

}  // namespace

bool names_builtin(std::string_view word) {
    for (const Builtin& b : kBuiltins) {
        if (iequals(word, b.name)) return true;
    }
    return false;
}

const Builtin* find_builtin(const CommandLine& cl) {
    for (const Builtin& b : kBuiltins) {
        if (iequals(cl.word, b.name) && (b.accepts == nullptr || b.accepts(cl))) return &b;
    }
    return nullptr;
}

std::vector<std::string> builtin_names() {
    std::vector<std::string> names;
    for (const Builtin& b : kBuiltins) {
        if (b.name[0] != '?') names.emplace_back(b.name);
    }
    return names;
}
