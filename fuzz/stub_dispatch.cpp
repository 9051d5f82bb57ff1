// Stands in for the dispatcher in the targets that reach it (aliases, recall, settings files):
// a fuzzed line must never be run, removed or killed for real. Because this file defines the
// dispatcher's entry points, the linker takes no dispatcher from the library.
#include "fuzz/stub_dispatch.h"

#include "interp/dispatch.h"
#include "base/globals.h"
#include "editor/history.h"

namespace fuzz {
std::vector<std::string> dispatched;
int dispatch_result = 0;
}  // namespace fuzz

int dispatch_line(std::string line) {
    FUZZ_CHECK(line.size() <= kLineMax);
    fuzz::dispatched.push_back(std::move(line));
    return fuzz::dispatch_result;
}

int nsystem_unrecorded(std::string line) {
    FlagSaver off(toadd, false);
    return dispatch_line(std::move(line));
}
