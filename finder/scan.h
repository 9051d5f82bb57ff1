// The directory walk behind a database scan: parallel, yet its result is exactly the
// depth-first listing order (a directory, then each subdirectory's subtree in the order the
// listing returned them). Every directory is opened by its name relative to its parent's
// descriptor, never through a symbolic link, so a directory swapped for a link while the scan
// runs leads nowhere outside the tree. Pseudo and network file systems mounted inside the tree
// are listed but not entered; unreadable directories and directories that vanish meanwhile
// contribute themselves and nothing below.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/interrupt.h"
#include "finder/dirdb.h"

inline constexpr int kProgressIntervalMs = 50;                // at most one progress update per interval
inline constexpr unsigned kScanThreadsMax = 16;               // worker threads of one scan
inline constexpr std::size_t kListingBufferSize = 64 * 1024;  // bytes per directory read
// Directory descriptors one scan keeps open for subdirectories still to be entered: at most
// this many, and at most half of what the descriptor limit leaves above kScanFdReserve. Past
// that, a subdirectory is opened by walking down from the root again.
inline constexpr unsigned long kScanHeldDirsMax = 1024;
inline constexpr unsigned long kScanFdReserve = 64;

// Called with the directory being scanned: the root at once, then at most once per interval.
using ScanProgress = std::function<void(std::string_view dir)>;

// Scans below `root` (absolute, no trailing separator except for "/") into `list`, replacing
// it, and marks the list closed when it listed a directory other users cannot list (no read
// or search bit for others). Every thread of the scan watches `stop`; returns false when it
// stopped the scan, and the list then holds what was found so far.
bool scanTree(const std::string& root, DirList& list, const ScanProgress& progress,
              StopToken stop = interrupt_token());
// The same from the folder open at `root_fd` (any kind of descriptor of it, O_PATH included),
// which `root` names: the folder is not looked up by its name again.
bool scanTree(const std::string& root, int root_fd, DirList& list, const ScanProgress& progress,
              StopToken stop = interrupt_token());

// True for file system types that a scan must not enter (pseudo and network file systems).
bool skipped_fs_type(std::string_view type);
// The mount points strictly below `root` whose type is skipped, from /proc/self/mountinfo text.
std::vector<std::string> skipped_mounts(std::string_view mountinfo, std::string_view root);
