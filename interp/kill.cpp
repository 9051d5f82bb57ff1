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
    "Invalid PID! Use the Linux command \"ps -e\" to get a list of running processes.\n";

struct SignalName {
    const char* name;
    int number;
};

constexpr SignalName kSignals[] = {
    {"HUP", SIGHUP},       {"INT", SIGINT},   {"QUIT", SIGQUIT},   {"ILL", SIGILL},   {"TRAP", SIGTRAP},
    {"ABRT", SIGABRT},     {"IOT", SIGIOT},   {"BUS", SIGBUS},     {"FPE", SIGFPE},   {"KILL", SIGKILL},
    {"USR1", SIGUSR1},     {"SEGV", SIGSEGV}, {"USR2", SIGUSR2},   {"PIPE", SIGPIPE}, {"ALRM", SIGALRM},
    {"TERM", SIGTERM},     {"CHLD", SIGCHLD}, {"CONT", SIGCONT},   {"STOP", SIGSTOP}, {"TSTP", SIGTSTP},
    {"TTIN", SIGTTIN},     {"TTOU", SIGTTOU}, {"URG", SIGURG},     {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"WINCH", SIGWINCH}, {"IO", SIGIO},     {"POLL", SIGPOLL},
    {"PWR", SIGPWR},       {"SYS", SIGSYS},
};

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<int> signal_named(std::string_view word) {
    if (all_digits(word)) {
        // 0 only tests for the process, which "kill" does not offer; above NSIG is no signal.
        if (word.size() > 3) return std::nullopt;
        const int n = std::atoi(std::string(word).c_str());
        if (n >= 1 && n < NSIG) return n;
        return std::nullopt;
    }
    if (istarts_with(word, "SIG")) word.remove_prefix(3);
    for (const SignalName& s : kSignals) {
        if (iequals(word, s.name)) return s.number;
    }
    return std::nullopt;
}

bool kill_process(std::string_view arg) {
    std::string text(arg);
    int sig = SIGTERM;
    // "-9 PID", "-KILL PID": a first word after which a pid follows names the signal. A lone
    // "-1" stays a (refused) pid.
    if (const std::size_t end = text.find_first_of(" \t");
        text.size() > 1 && text[0] == '-' && end != std::string::npos) {
        const std::string word = text.substr(1, end - 1);
        const std::optional<int> named = signal_named(word);
        if (!named) {
            std::printf("Unknown signal: %s (a name such as KILL or TERM, or a number)\n",
                        visible(word).c_str());
            std::fflush(stdout);
            return false;
        }
        sig = *named;
        text = left_just(std::string_view(text).substr(end));
    }
    const int base = text.find('x') != std::string::npos ? 16 : 10;
    errno = 0;
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, base);
    // No number, one out of range, or 0 and below (a process group or every process) are all
    // refused: kill() would signal far more than the one process the user named.
    const bool valid = end != text.c_str() && errno != ERANGE && pid > 0 && pid <= INT32_MAX;
    bool sent = false;
    if (!valid) {
        std::fputs(kInvalidPid, stdout);
    } else if (::kill(static_cast<pid_t>(pid), sig) == 0) {
        std::fputs("Process successfully killed.\n", stdout);
        sent = true;
    } else if (errno == ESRCH) {
        std::fputs(kInvalidPid, stdout);
    } else {
        report_system_error("kill " + text, errno);  // not ours to end, say
    }
    std::fflush(stdout);
    return sent;
}
