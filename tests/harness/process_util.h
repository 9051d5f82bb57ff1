// Pieces the pty and pipe runners share: starting a child cleanly and decoding its status.
// Internal to the harness.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harness::detail {

// In a freshly forked child: default signal dispositions, empty signal mask, every descriptor
// above 2 closed (so one session's pty master never leaks into another's child), then exec.
// Writes a message and exits 127 when the exec fails.
[[noreturn]] void exec_child(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& cwd);

// Exit code, or 128+signal for a child ended by a signal.
int decode_status(int wait_status);

// Ends a child and its process group: SIGTERM, a short grace, then SIGKILL; always reaps.
// Returns the decoded status.
int terminate_and_reap(pid_t pid, int grace_ms = 300);

// Writing to a pipe whose reader went away must not kill the test process.
void ignore_sigpipe();

long long now_ms();

}  // namespace harness::detail
