// Matching a name against the last component of every directory of a drive.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "finder/dirdb.h"

// The last component of an entry: the text after its last "/".
std::string_view last_component(std::string_view entry);

// Collects, from entries fed in list order, the ones a name designates: those whose last
// component equals the name (letter case ignored in every script, unicode::fold); when there is
// none, those whose last component begins with the longest leading part of the name (whole
// characters of each) that begins any last component at all. Nothing for an empty name. Only
// the matches are kept, never the whole list.
class DirMatcher {
public:
    explicit DirMatcher(std::string_view name);
    void feed(std::string_view entry);
    void reset();
    const DirList& matches() const { return exact_.empty() ? best_ : exact_; }
    DirList take() { return std::move(exact_.empty() ? best_ : exact_); }
    // Takes in what `later` collected from the entries that follow the ones fed here.
    void merge(DirMatcher& later);

    bool found_exact() const { return !exact_.empty(); }
    // The fold's length of the longest beginning of the name that some entry fed shares.
    std::size_t best_folded_length() const;

private:
    std::string name_;
    std::string folded_;  // unicode::fold of the name
    DirList exact_;
    DirList best_;              // entries sharing the longest beginning found so far
    std::size_t best_len_ = 0;  // its bytes of the name
};

// The entries of a list that the name designates, in list order.
DirList match_dirs(const DirList& list, std::string_view name);

inline constexpr std::size_t kLookupSliceMin = 2 << 20;  // bytes of a database per lookup thread, at least
inline constexpr unsigned kLookupThreadsMax = 16;        // threads of one lookup
inline constexpr std::size_t kLookupChunk = 64 * 1024;   // bytes each of them reads at once

// The entries of the database open at `fd` that the name designates, in file order: the file
// is cut into slices of at least `slice_min` bytes, matched side by side by up to
// kLookupThreadsMax threads. false on a read error (`matches` is then empty).
bool match_db_fd(int fd, std::string_view name, DirList& matches, std::size_t slice_min = kLookupSliceMin);

// Looks the name up in the current drive's database, scanning the drive first (messages on
// `scan_out`) when it has none. The matches are entries, relative to the drive's directory.
// false when the current directory lies on no drive. `scan`, when given, gets the outcome of
// that scan (Done when none was needed).
bool lookup_dirs(const Drives& drives, std::string_view name, DirList& matches, std::FILE* scan_out,
                 ScanStatus* scan = nullptr);

// What the qdx program and the shell's qdx say on standard error, one line each: a drive that
// has no database to rescan or read (not defined, or its directory not readable), a name that
// matches nothing, a current directory on no drive.
void say_no_drive(const Drives& drives, char letter);
void say_no_match(std::string_view name);
void say_off_drives();
