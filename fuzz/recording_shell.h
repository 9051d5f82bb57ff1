// A session whose nested dispatches only record their lines: a fuzzed line must never be run,
// removed or killed for real.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "interp/shell.h"

namespace fuzz {

extern std::vector<std::string> dispatched;  // every line handed to the dispatcher, in order
extern bool dispatches_fail;                 // the lines report a failed launch

// The session (options as at start-up), with the history, tables and record cleared.
Shell& recording_shell();

}  // namespace fuzz
