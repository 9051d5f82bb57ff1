// "clear": the alias table when the line names it, else the history.
#include "base/util.h"
#include "interp/builtins/builtins.h"

Outcome clear_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (to_lower_ascii(cl.raw).find("alias") != std::string::npos) {
        shell.aliases.clear();
        shell.aliases.shrink_to_fit();
    } else {
        shell.history.clear();
    }
    return {};
}
