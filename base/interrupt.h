// The user's interrupt (Ctrl-C, Ctrl-\): a signal handler notes it, long work polls it.
#pragma once

#include <atomic>

// Async-signal-safe: the flag is a lock-free atomic.
void note_interrupt() noexcept;
bool interrupted() noexcept;
void clear_interrupt() noexcept;

// What a long piece of work, and every thread it runs, asks whether it must stop. It watches a
// flag it does not own: the user's interrupt, or a flag of the caller's (a test's, say).
class StopToken {
public:
    explicit StopToken(const std::atomic<bool>& flag) noexcept : flag_(&flag) {}
    bool stop_requested() const noexcept { return flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_;
};

// The token that follows the user's interrupt.
StopToken interrupt_token() noexcept;
