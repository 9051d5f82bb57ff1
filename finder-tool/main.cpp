// qdx: rebuilds directory databases ("qdx d:") and prints the directories a name designates
// ("qdx name"), one absolute path per line, so that `cd "$(qdx name | head -n 1)"` works.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "base/drives.h"
#include "base/globals.h"
#include "base/interrupt.h"
#include "base/util.h"

namespace {

void on_interrupt(int) { note_interrupt(); }

// An interrupt stops the scan cleanly (no half-written file) and then ends the program as
// the interrupt would have.
[[noreturn]] void end_by_interrupt() {
    std::fflush(stdout);
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
    ::_exit(130);
}

// Prints the matches of one name on the current drive: on a terminal with control bytes made
// visible, into a pipe as the exact bytes, since a script changes to them. false when a scan it
// needed could not write its database.
bool print_matches(const char* name) {
    DirList found;
    // Scan messages must not pass for paths when the output is read by a program.
    std::FILE* scan_out = ::isatty(STDOUT_FILENO) ? stdout : stderr;
    ScanStatus scan = ScanStatus::Done;
    if (!lookup_dirs(name, found, scan_out, &scan)) return true;
    if (interrupted()) end_by_interrupt();
    const std::string root = drive_root(current_drive());
    const std::string_view base = root == "/" ? std::string_view() : std::string_view(root);
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    std::string out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (terminal) {
            out.append(visible(std::string(base).append(found[i])));
        } else {
            out.append(base);
            out.append(found[i]);
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return scan != ScanStatus::NotSaved;
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);

    // A database that could not be written fails the run, after every argument has had its turn.
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strlen(arg) >= 2 && arg[1] == ':') {
            if (rescanDir(arg[0], stdout) == ScanStatus::NotSaved) status = 1;
        } else if (!print_matches(arg)) {
            status = 1;
        }
        if (interrupted()) end_by_interrupt();
    }
    std::fflush(stdout);
    return status;
}
