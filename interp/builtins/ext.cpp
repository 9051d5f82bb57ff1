// "ext": list, show or define extension associations.
#include "interp/builtins/builtins.h"
#include "interp/ext.h"

Outcome ext_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (!ext_command(shell.associations, cl.raw.size() == 3 ? std::string() : cl.rest)) return failure();
    return {};
}
