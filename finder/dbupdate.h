// Keeping a drive's database current between scans: a directory the user entered that the
// database lacks is appended, and one that is gone is taken out. Only a database that exists
// is updated (entering a directory never creates one), and the file stays one a scan could
// have written: valid entries only, one per line, each ended by "\n"; a rescan puts it back in
// the scan's order. Every rewrite is a safe one (a new file renamed over the old), at the
// place the database was read from, else at the fallback, as a scan writes it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "finder/dirdb.h"

// Appends the directory at `abs_path` to the database of drive `letter` (0: the drive the
// path lies on) unless it holds it already or a scan would not list it (the drive's root, a
// name no entry can hold, a directory inside a file system the scan does not enter). Written
// for its owner alone when the directory lies below one closed to other users. false, after
// saying why on standard error, when the database could not be read or written.
bool add_dir_to_db(const Drives& drives, char letter, std::string_view abs_path);

// Takes each entry, and every entry below it, out of the drive's database. false, after
// saying why on standard error, when the database could not be read or written.
bool remove_dirs_from_db(const Drives& drives, char letter, const std::vector<std::string>& entries);

// True when no directory is at the path any more: nothing there, or something else (a file,
// a symbolic link, which a scan would not list either). A directory the caller may not enter
// is still there.
bool dir_vanished(const std::string& abs_path);

// lookup_dirs, with the matches that are gone taken out: each is removed from the database
// and reported ("Directory no longer exists: PATH" on standard error). When that leaves
// nothing, the name is looked up again in the database without them, so the next match is
// found. `db_ok` is set false when such a removal could not be written.
bool lookup_present_dirs(const Drives& drives, std::string_view name, DirList& matches, std::FILE* scan_out,
                         ScanStatus* scan, bool* db_ok = nullptr);
