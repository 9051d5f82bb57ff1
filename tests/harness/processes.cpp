#include "tests/harness/processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace harness {

namespace {

struct ProcState {
    pid_t pid = 0;
    char state = 0;  // R running, S asleep, T stopped, Z ended and not reaped...
    long ppid = 0;
    long group = 0;
};

// A small file under /proc, "" once the process is gone: it may go between the open and the
// read, where a stream would throw.
std::string proc_file(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// Calls `each` with the state of every process there is.
template <typename Each>
void for_each_process(Each each) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        ProcState p;
        p.pid = static_cast<pid_t>(std::atol(e->d_name));
        // "pid (name) state ppid pgrp ...": the name may hold anything but ends at the last ')'.
        const std::string text = proc_file(p.pid, "stat");
        const std::size_t paren = text.rfind(')');
        if (paren == std::string::npos) continue;
        if (std::sscanf(text.c_str() + paren + 1, " %c %ld %ld", &p.state, &p.ppid, &p.group) != 3) continue;
        each(p);
    }
    ::closedir(proc);
}

// The call the process is blocked in and its arguments, from "NR ARG1 ARG2 ... SP PC"; false
// when it is running or not in a call.
bool blocked_call(pid_t pid, long& call, unsigned long long (&args)[6]) {
    const std::string text = proc_file(pid, "syscall");
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* at = nullptr;
    call = std::strtol(text.c_str(), &at, 10);
    for (unsigned long long& a : args) a = std::strtoull(at, &at, 16);
    return true;
}

// The calls a program blocks in while it waits for a key.
bool waits_for_input(pid_t pid) {
    long call = 0;
    unsigned long long args[6] = {};
    if (!blocked_call(pid, call, args)) return false;
    constexpr long kWaits[] = {
        SYS_read,       SYS_readv, SYS_pselect6, SYS_ppoll, SYS_epoll_pwait,
#ifdef SYS_poll
        SYS_poll,
#endif
#ifdef SYS_select
        SYS_select,
#endif
#ifdef SYS_epoll_wait
        SYS_epoll_wait,
#endif
    };
    for (long w : kWaits)
        if (call == w) return true;
    return false;
}

}  // namespace

int zombies_of(pid_t parent) {
    int count = 0;
    for_each_process([&](const ProcState& p) { count += p.ppid == parent && p.state == 'Z'; });
    return count;
}

bool group_stopped(pid_t group) {
    int stopped = 0, other = 0;
    for_each_process([&](const ProcState& p) {
        if (p.group == group) ++(p.state == 'T' ? stopped : other);
    });
    return stopped > 0 && other == 0;
}

bool group_gone(pid_t group) {
    bool any = false;
    for_each_process([&](const ProcState& p) { any = any || p.group == group; });
    return !any;
}

bool waits_without_deadline(pid_t pid) {
    long call = 0;
    unsigned long long args[6] = {};
    if (!blocked_call(pid, call, args)) return false;
    if (call == SYS_read) return true;
    if (call == SYS_ppoll || call == SYS_pselect6)
        return args[call == SYS_ppoll ? 2 : 4] == 0;  // no time given
#ifdef SYS_poll
    if (call == SYS_poll) return static_cast<int>(args[2]) < 0;
#endif
#ifdef SYS_select
    if (call == SYS_select) return args[4] == 0;
#endif
    return false;
}

bool signal_pending(pid_t pid) {
    // "SigPnd:" for the thread, "ShdPnd:" for the process, each a mask in hex.
    const std::string text = proc_file(pid, "status");
    for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
        const std::size_t at = text.find(field);
        if (at != std::string::npos &&
            std::strtoull(text.c_str() + at + std::strlen(field), nullptr, 16) != 0)
            return true;
    }
    return false;
}

bool group_asleep(pid_t group) {
    int asleep = 0, other = 0;
    for_each_process([&](const ProcState& p) {
        if (p.group == group) ++(p.state == 'S' ? asleep : other);
    });
    return asleep > 0 && other == 0;
}

bool group_waits_for_input(pid_t group) {
    bool waits = false;
    for_each_process([&](const ProcState& p) {
        waits = waits || (p.group == group && p.state == 'S' && waits_for_input(p.pid));
    });
    return waits;
}

}  // namespace harness
