// Settings files (read with -s and "source") and alias files (written by "alias -w").
#pragma once

#include <string>
#include <vector>

#include "interp/dispatch.h"

// Dispatches the file's lines, unrecorded, in a context nested in `context`; stops at a line
// that reaches the launch step and fails.
void read_settings_file(Shell& shell, const DispatchContext& context, const std::string& path);
// The start-up settings file, read as read_settings_file reads a file, when it is there and
// only the user or root could have written it or put it there (base/user_files.h
// open_trusted_file); a refusal is said on standard error, a missing file says nothing.
void read_startup_settings(Shell& shell, const DispatchContext& context, const std::string& path);
// Writes every alias to path through a new file renamed over the old one. false on failure
// (the message is printed and the old file is kept).
bool write_alias_file(const std::vector<Alias>& aliases, const std::string& path);
// The same for the start-up settings file (the folders made as needed), whose other lines
// are kept: the aliases take the place of its first alias definition, or go at its end. A
// start-up file in folders it would not be read from (see open_trusted_folder) is not written.
bool write_aliases_to_settings(const std::vector<Alias>& aliases, const std::string& path);
// "ext -w [FILE]": every association as an "ext" line, written into the file at `path` (the
// start-up settings file, its folders made as needed, when `startup_file`) with its other
// lines kept, as aliases are written into the start-up settings file.
// Every write goes through the folder opened once and a new file renamed over the old one,
// under a lock that another shell writing there waits for; a file at the name that belongs to
// someone but the user and root is refused, since its lines would run when the file is read.
bool write_associations(const std::vector<Association>& associations, const std::string& path,
                        bool startup_file);
