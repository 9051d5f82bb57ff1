// "qdx": the directory finder ("qdx X:" rescans drive X).
#include <cstdio>

#include "base/drives.h"
#include "base/util.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "interp/builtins/builtins.h"
#include "interp/find_dir.h"

Outcome qdx_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    std::string arg = cl.argument;
    if (arg.empty()) {
        std::printf("qdx what?\n");
        return failure();
    }
    rid_quotes(arg);
    arg = trim(arg);
    if (arg.size() == 2 && arg[1] == ':') {
        // As the qdx program says it: 2 when no database was written, 1 when nothing matched.
        const ScanStatus scan = [&] {
            const ScanTerminal quiet;
            return rescanDir(shell.drives, arg[0], stdout);
        }();
        if (scan == ScanStatus::NoDrive) say_no_drive(shell.drives, arg[0]);
        if (scan != ScanStatus::Done) return failure(2);
    } else if (!shell.drives.current()) {
        say_off_drives();
        return failure(2);
    } else if (auto dir = find_directory(shell.keyboard, shell.alternate_screen, shell.drives, arg, true,
                                         &shell.widths)) {
        if (!enter_found_dir(shell, *dir)) return failure();
    } else {
        return failure();
    }
    return {};
}
