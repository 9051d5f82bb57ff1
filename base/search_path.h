// The directories a command name is looked up in, as sh reads PATH.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Used when PATH is unset, as the C library's exec functions do.
inline constexpr char kDefaultSearchPath[] = "/bin:/usr/bin";

// The entries of a PATH value in order; an empty entry is the current directory, ".".
std::vector<std::string> split_search_path(std::string_view path);
// The same for the environment's PATH, or kDefaultSearchPath when it is unset.
std::vector<std::string> search_path_dirs();
