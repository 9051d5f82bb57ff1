// "ext": list, show or define extension associations.
#include "interp/ext.h"
#include "interp/builtins/builtins.h"

Outcome ext_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    if (!ext_command(shell.associations, cl.raw.size() == 3 ? std::string() : cl.rest)) return failure();
    return {};
}
