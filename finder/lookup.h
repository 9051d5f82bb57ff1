// Matching a name against the last component of every directory in a list.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "finder/dirdb.h"

// The last component of an entry: the text after its last "/".
std::string_view last_component(std::string_view entry);

// Indices, in list order, of the entries the name designates: those whose last component
// equals the name (case ignored); when there is none, those whose last component begins with
// the longest leading part of the name that begins any last component at all. Empty when
// nothing matches or the name is empty.
std::vector<std::size_t> match_dirs(const DirList& list, std::string_view name);
