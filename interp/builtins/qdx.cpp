// "qdx": the directory finder ("qdx X:" rescans drive X).
#include <cstdio>

#include "base/util.h"
#include "base/drives.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "interp/builtins/builtins.h"
#include "interp/find_dir.h"

Outcome qdx_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    std::string arg = cl.argument;
    if (arg.empty()) {
        std::printf("qdx what?\n");
        return {};
    }
    rid_quotes(arg);
    arg = trim(arg);
    if (arg.size() == 2 && arg[1] == ':') {
        allow_interrupt();
        if (rescanDir(arg[0], stdout) == ScanStatus::NoDrive) say_no_drive(arg[0]);
    } else if (!current_drive()) {
        say_off_drives();
    } else if (auto dir = find_directory(shell.keyboard, arg, true, &shell.widths)) {
        enter_found_dir(*dir);
    }
    return {};
}
