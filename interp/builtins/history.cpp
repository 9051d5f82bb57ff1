// "h" and "history": the history listing. Never recorded itself.
#include "interp/builtins/builtins.h"

Outcome history_builtin(Shell& shell, const DispatchContext&, const CommandLine&) {
    shell.history.print();
    return {};
}
