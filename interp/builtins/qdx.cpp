// "qdx": the directory finder ("qdx X:" rescans drive X).
#include <cstdio>

#include "base/util.h"
#include "finder/dirdb.h"
#include "interp/builtins/builtins.h"
#include "interp/find_dir.h"

Outcome qdx_builtin(Shell&, const DispatchContext&, const CommandLine& cl) {
    std::string arg = cl.argument;
    if (arg.empty()) {
        std::printf("qdx what?\n");
        return {};
    }
    rid_quotes(arg);
    arg = trim(arg);
    if (arg.size() == 2 && arg[1] == ':') {
        allow_interrupt();
        rescanDir(arg[0], stdout);
    } else if (auto dir = find_directory(arg)) {
        enter_found_dir(*dir);
    }
    return {};
}
