// What the system says about the processes a test started, read from /proc: for waits on a
// job's state (stopped, gone, waiting for a key) that the screen cannot show.
#pragma once

#include <sys/types.h>

namespace harness {

// Children of `parent` that have ended and were not reaped.
int zombies_of(pid_t parent);
// Every process of the group is stopped (and there is one).
bool group_stopped(pid_t group);
// No process of the group is left, not even one waiting to be reaped.
bool group_gone(pid_t group);
// Every process of the group is asleep in some call (and there is one): none is running,
// stopped, or half-way through starting another.
bool group_asleep(pid_t group);
// A process of the group is blocked waiting for input (in a read, poll or select).
bool group_waits_for_input(pid_t group);
// The process is blocked waiting for input with no deadline: not for the rest of a key
// sequence, a terminal's reply or a timer, but for whatever comes next.
bool waits_without_deadline(pid_t pid);
// A signal sent to the process has not been delivered yet.
bool signal_pending(pid_t pid);

}  // namespace harness
