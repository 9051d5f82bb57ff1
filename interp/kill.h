// Ending a process by its id ("kill").
#pragma once

#include <optional>
#include <string_view>

// Signals the process the text names (decimal, or hex when it holds an "x") and says what
// became of it: SIGTERM, or the signal of a first word "-NAME" or "-NUMBER" (NAME with or
// without SIG, any letter case). Ids that would signal a group or every process, and unknown
// signals, are refused and nothing is sent. True when the signal was sent.
bool kill_process(std::string_view arg);

// The signal a name ("KILL", "sigterm") or a number ("9") stands for, or none.
std::optional<int> signal_named(std::string_view word);
