// The index beside a drive's database: for every entry, the first bytes of its last component's
// fold (unicode::fold: letter case of every script) and where its line lies in the database,
// sorted by those bytes. A lookup then finds the entries that can match with a binary search and
// reads only their lines, instead of every byte of the database.
//
// File "<database>.idx": a header (a magic string that names the version, so that an index
// whose keys were folded otherwise is passed over; the database's device, inode, size, mtime
// and ctime in nanoseconds, the record count), then the records, each two 64-bit words in the
// machine's order: the key (kIndexKeyBytes folded bytes, NUL-padded, read as a big-endian
// number so that numeric order is byte order) and the line's offset << 16 | its length; then a
// checksum of each block of kIndexBlockRecords records, and a checksum of those checksums. A
// lookup checks every block it reads, and the order of the keys in it: an index whose header
// is sound and whose body is not (garbled, shuffled) gives no answer of its own.
//
// The index is a hint and never the truth: it is used only when it is a regular file (no link)
// that nobody but the database's owner may write, whose header names the very database file
// that was opened (any write to it, a touch, a rename over it changes one of those), and not
// older than it; every line it leads to is read from the database and checked. Anything else
// (no index, a stale, truncated, corrupt or planted one) and the lookup reads the database.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "finder/dirdb.h"

inline constexpr const char kDbIndexSuffix[] = ".idx";
inline constexpr std::size_t kIndexKeyBytes = 8;
inline constexpr std::uint64_t kIndexBlockRecords = 256;  // records under one checksum (4 KiB)
// A lookup with more candidates than this reads the database instead: past it, one read per
// line costs more than the scan of the whole file.
inline constexpr std::size_t kIndexCandidatesMax = 8192;

struct IndexRecord {
    std::uint64_t key;
    std::uint64_t where;  // offset << 16 | length
    bool operator<(const IndexRecord& o) const { return key != o.key ? key < o.key : where < o.where; }
};

std::string db_index_path(const std::string& db_path);
std::string db_index_name(const std::string& db_name);

// The key of a last component (or of a name looked up).
std::uint64_t index_key(std::string_view component);

// The record of an entry whose line starts at `offset`, or false when no lookup can match it
// (an entry that is not valid or has an empty last component).
bool index_record(std::string_view entry, std::uint64_t offset, IndexRecord& rec);

// Sorts the records and writes them as the index of the database file `db_name` just written
// in the folder open at `dir`, which `written` (the new file's fstat) describes; nothing is
// written when the file at the name is no longer that one. The index gets the database's
// permission bits without any write bit for others. A failure leaves no index that could be
// trusted; it is not reported, a lookup then reads the database.
void write_db_index(int dir, const std::string& db_name, const struct stat& written,
                    std::vector<IndexRecord>& recs);
// The same for a list written there as its bytes().
void write_list_index(int dir, const std::string& db_name, const struct stat& written, const DirList& list);

// An index found trustworthy for an open database; `fd` is -1 when there is none.
struct DbIndex {
    int fd = -1;
    std::uint64_t count = 0;
    DbIndex() = default;
    DbIndex(const DbIndex&) = delete;
    DbIndex& operator=(const DbIndex&) = delete;
    ~DbIndex();
};
// Opens the index of the database `db_name` in the folder open at `dir`, itself open at
// `db_fd`, if it is to be trusted.
bool open_db_index(int dir, const std::string& db_name, int db_fd, DbIndex& index);

// Rewrites the index after the database was rewritten as the old content (which `old` indexed)
// followed by one line `entry` at `offset`.
void append_db_index(const DbIndex& old, int dir, const std::string& db_name, const struct stat& written,
                     std::string_view entry, std::uint64_t offset);

// The outcome of a lookup through the index: Done (`matches` holds what the plain lookup
// gives), or Unusable (no trusted index, too many candidates, or a line that is not what the
// index says): then the database must be read.
enum class IndexLookup { Done, Unusable };
IndexLookup match_db_index(int db_fd, int dir, const std::string& db_name, std::string_view name,
                           DirList& matches);
// The same for the database at `db_path`.
IndexLookup match_db_index(int db_fd, const std::string& db_path, std::string_view name, DirList& matches);
