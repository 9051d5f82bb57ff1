// Reading a directory for completion: one pass over the listing, filtering as it reads. The
// matches of the last read are kept (complete/dir_cache.h), and a later Tab in the same unchanged
// directory whose name part extends the one read filters those instead.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/drives.h"
#include "complete/dir_cache.h"

enum class BlankRule { any, without, with };  // names offered by their blanks

struct EntryFilter {
    std::string_view name;  // the beginning to match, letters folded
    BlankRule blanks = BlankRule::any;
    bool dirs_only = false;
};

// The directory a token's directory part names: "" is the current directory, a drive letter
// goes through the drive map. Empty when it names no directory the shell can reach.
std::string completion_dir(const Drives& drives, std::string_view dir_part);

// Every entry of `path` that passes the filter, "/" appended for a directory (a symbolic link
// to one counts), in the listing's order. "." and ".." are never offered; a name with control
// characters is (the editor shows them as ^X, and the insertion quotes them). False when the
// directory cannot be opened. `cache` keeps the read for the next Tab. Memory grows with the matches only,
// kept ones included.
bool list_candidates(DirCache& cache, const std::string& path, const EntryFilter& filter,
                     std::vector<std::string>& out);

// The same, one candidate at a time, for a caller that need not keep them all (the plain mode
// in a huge directory).
bool for_each_candidate(DirCache& cache, const std::string& path, const EntryFilter& filter,
                        const std::function<void(std::string_view)>& each);
