// The names the command word completes to besides the programs along PATH.
#pragma once

#include <string>
#include <vector>

// The built-in commands and the aliases now defined.
std::vector<std::string> command_names();
