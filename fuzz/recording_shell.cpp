/*
 * Gives each fuzz input a fresh Shell whose dispatcher appends lines to a shared record instead of
 * running them: a target calls recording_shell() first, exercises the shell, then checks the
 * record.
 */
#include "fuzz/recording_shell.h"

#include <cstdlib>

#include "base/globals.h"
#include "interp/dispatch.h"

namespace fuzz {

std::vector<std::string> dispatched;
bool dispatches_fail = false;

namespace {

Outcome record_only(Shell&, const DispatchContext&, std::string line) {
    FUZZ_CHECK(line.size() <= kLineMax);
    dispatched.push_back(std::move(line));
    Outcome out;
    out.launched = true;
    out.status = dispatches_fail ? 1 : 0;
    return out;
}

// Should anything get past the recording dispatcher, it is refused here.
class RefusingLauncher final : public Launcher {
public:
    int run(std::string_view, const LibraryPaths&) override { std::abort(); }
    long start_detached(std::string_view, const LibraryPaths&) override { std::abort(); }
};

}  // namespace

Shell& recording_shell() {
    static RefusingLauncher refuse;
    static Shell shell(refuse);
    // Resets the one static session in place, so record_only must be installed after this;
    // dispatches_fail is not reset and carries over to the next input.
    shell = Shell(refuse);
    shell.dispatcher = record_only;
    dispatched.clear();
    return shell;
}

}  // namespace fuzz
