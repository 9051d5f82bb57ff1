// What the stand-in dispatcher was given (see stub_dispatch.cpp).
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace fuzz {
extern std::vector<std::string> dispatched;  // every line, in order
extern int dispatch_result;                  // what the next dispatches return
}  // namespace fuzz
