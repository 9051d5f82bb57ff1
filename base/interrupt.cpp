#include "base/interrupt.h"

namespace {

// Written by the SIGINT and SIGQUIT handlers, so it must never take a lock.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

void note_interrupt() noexcept { g_interrupted.store(true, std::memory_order_relaxed); }
bool interrupted() noexcept { return g_interrupted.load(std::memory_order_relaxed); }
void clear_interrupt() noexcept { g_interrupted.store(false, std::memory_order_relaxed); }
StopToken interrupt_token() noexcept { return StopToken(g_interrupted); }
