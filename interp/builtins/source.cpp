// "source": reads a settings file.
#include <cstdio>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/settings.h"

Outcome source_builtin(Shell& shell, const DispatchContext& context, const CommandLine& cl) {
    if (unquote_path(cl.argument).empty()) {
        std::printf("source what?\n");
        return failure();
    }
    // Its lines set the status as they run.
    read_settings_file(shell, context, path_argument(cl.argument));
    return {};
}
