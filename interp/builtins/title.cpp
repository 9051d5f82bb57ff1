// "title": the shell's own window title.
#include <cstdio>

#include "base/globals.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "terminal/title.h"

Outcome title_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string arg = unquote_path(cl.argument);
    if (arg.empty()) {
        std::printf("title <name>?\n");
        return failure();
    }
    show_title(shell.keyboard, shell.terminal_title, arg);
    // The terminal gets the full text, while the shell keeps a copy cut to kTitleMax, which fg
    // shows again after its job.
    shell.title.text = cut_utf8(arg, kTitleMax);
    shell.title.set_by_user = true;
    return {};
}
