// qdx: rebuilds directory databases ("qdx d:") and prints the directories a name designates
// ("qdx name"), one absolute path per line, so that `cd "$(qdx name | head -n 1)"` works.
//
// Exit status: 0 when every argument printed a match or wrote a rescan, 1 when a name matched
// nothing, 2 when a database could not be read or written or a drive is not defined (or the
// command line is wrong); the highest of them when the arguments differ.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/drives.h"
#include "base/globals.h"
#include "base/interrupt.h"
#include "base/util.h"
#include "finder/dbupdate.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"

namespace {

constexpr int kFound = 0;
constexpr int kNoMatch = 1;
constexpr int kTrouble = 2;

constexpr const char kUsage[] =
    "Usage: qdx [OPTION] [DRIVE: | NAME]...\n"
    "Quick directory finder of the Kestrune shell.\n"
    "  NAME     print the directories of the current drive whose name is NAME (case\n"
    "           ignored), or else begins with the longest part of NAME that any does\n"
    "  DRIVE:   rebuild the directory database of that drive (for example c:)\n"
    "  --drives       list the drives, one a line: the letter and its colon, a tab,\n"
    "                 the directory (what the shells' completions offer)\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of options: a NAME may begin with '-'\n"
    "Exit status: 0 found or rescanned, 1 nothing matched, 2 a database could not be\n"
    "read or written, a drive is not defined, the current directory is on no drive, or\n"
    "the command line is wrong.\n"
    "Drives come from KESTRUNE_DRIVES (\"c=/;h=/home/me\"; default \"c=/\").\n";

void on_interrupt(int) { note_interrupt(); }

// An interrupt stops the scan cleanly (no half-written file) and then ends the program as
// the interrupt would have.
[[noreturn]] void end_by_interrupt() {
    std::fflush(stdout);
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
    ::_exit(130);
}

int rescan(const Drives& drives, char letter) {
    switch (rescanDir(drives, letter, stdout)) {
    case ScanStatus::Done: return kFound;
    case ScanStatus::Aborted: return kTrouble;
    case ScanStatus::NotSaved: return kTrouble;  // said by the scan
    case ScanStatus::NoDrive: break;
    }
    say_no_drive(drives, letter);
    return kTrouble;
}

// Prints the matches of one name on the current drive: on a terminal with control bytes made
// visible, into a pipe as the exact bytes, since a script changes to them.
int print_matches(const Drives& drives, const char* name) {
    DirList found;
    // Scan messages must not pass for paths when the output is read by a program.
    std::FILE* scan_out = ::isatty(STDOUT_FILENO) ? stdout : stderr;
    ScanStatus scan = ScanStatus::Done;
    bool db_ok = true;
    if (!lookup_present_dirs(drives, name, found, scan_out, &scan, &db_ok)) {
        say_off_drives();
        return kTrouble;
    }
    if (interrupted()) end_by_interrupt();
    const std::string root = drives.root(drives.current());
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
    if (found.empty()) say_no_match(name);
    if (scan == ScanStatus::NotSaved || !db_ok) return kTrouble;
    return found.empty() ? kNoMatch : kFound;
}

// The drive map, in lower case as a user types a drive; the directories are shown for the
// completion lists only, so their control bytes are made visible even into a pipe.
void print_drives(const Drives& drives) {
    std::string out;
    for (const Drive& d : drives.map()) {
        out += static_cast<char>(d.letter - 'A' + 'a');
        out += ":\t";
        out += visible(d.root);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // Options first, so that a wrong one changes nothing.
    int first = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            first = i + 1;
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') continue;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--drives") {
            print_drives(Drives());
            return kFound;
        }
        if (arg == "--version") {
            std::printf("qdx (Kestrune) %s\n", kVersion);
            return 0;
        }
        err_printf("qdx: unknown option: %s\n", visible(arg).c_str());
        std::fputs(kUsage, stderr);
        return kTrouble;
    }

    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);

    const Drives drives;
    // Every argument has its turn; the worst outcome is the status.
    int status = kFound;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (i < first && std::strcmp(arg, "--") == 0) continue;
        const int got =
            std::strlen(arg) >= 2 && arg[1] == ':' ? rescan(drives, arg[0]) : print_matches(drives, arg);
        status = std::max(status, got);
        if (interrupted()) end_by_interrupt();
    }
    std::fflush(stdout);
    return status;
}
