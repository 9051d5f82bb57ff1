// Ending a process by its id ("kill").
#pragma once

#include <string_view>

// SIGTERM to the process the text names (decimal, or hex when it holds an "x"); says what
// became of it. Ids that would signal a group or every process are refused.
void kill_process(std::string_view arg);
