// The names the command word completes to besides the programs along PATH.
#pragma once

#include <string>
#include <vector>

struct Shell;

// The built-in commands, the other words the dispatcher takes as its own, and the aliases the
// session has now.
std::vector<std::string> command_names(const Shell& shell);
