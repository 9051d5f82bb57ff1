#include "interp/kill.h"

#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/util.h"

namespace {

const char kInvalidPid[] =
    "Invalid PID! Use the OS/2 command \"pstat/c\" to get a list of running processes.\n";

}  // namespace

void kill_process(std::string_view arg) {
    const std::string text(arg);
    const int base = text.find('x') != std::string::npos ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, base);
    // No number, one out of range, or 0 and below (a process group or every process) are all
    // refused: kill() would signal far more than the one process the user named.
    const bool valid = end != text.c_str() && errno != ERANGE && pid > 0 && pid <= INT32_MAX;
    if (!valid) {
        std::fputs(kInvalidPid, stdout);
    } else if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) {
        std::fputs("Process successfully killed.\n", stdout);
    } else if (errno == ESRCH) {
        std::fputs(kInvalidPid, stdout);
    } else {
        report_system_error("kill " + text, errno);   // not ours to end, say
    }
    std::fflush(stdout);
}
