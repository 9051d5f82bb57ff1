// Where the shell keeps the files of its own that the user never names: the saved history and
// the start-up settings, in the folders the XDG base directory rules give.
#pragma once

#include <string>
#include <string_view>

struct stat;

// `relative` under the folder that the variable `xdg_var` names (when it holds an absolute
// path), else under `$HOME/fallback`. "" when neither gives a folder.
std::string user_file(const char* xdg_var, std::string_view fallback, std::string_view relative);

// "$XDG_CONFIG_HOME/kestrune/settings", else "~/.config/kestrune/settings".
std::string default_settings_path();

// Creates each missing folder on the way to the file `path` with mode 0700 (only its owner
// may look in). False with errno set when a folder cannot be made.
bool make_parent_folders(const std::string& path);

// Opens for reading a file that the shell reads without being asked (its lines may run as
// commands), so that only what the user or root wrote can be read: the path is walked from
// `/` one folder descriptor at a time, each folder owned by the user or root and writable by
// no one else (a sticky folder such as /tmp only lets others add names of their own, which the
// owner check of the next step refuses), a link followed only when it is the user's or root's,
// and the file opened relative to its folder with O_NOFOLLOW, then checked on the descriptor:
// a regular file of the user or root that no one else may write. A group may write when it
// is the user's own (named like the user, with no other members). The descriptor, or -1:
// then `why` says why it was refused ("belongs to another user", "lies in folder 'F', which
// can be written by anyone", ...), or is empty with errno set when the file is not there or
// cannot be opened.
int open_trusted_file(const std::string& path, std::string& why);

// The folder `path` open as a path descriptor (O_PATH), walked and checked as open_trusted_file
// walks the folders above a file, the folder itself included; a link to it is followed as any
// folder's is. -1 as for open_trusted_file.
int open_trusted_folder(const std::string& path, std::string& why);

// Why a file or folder, as fstat describes it, is not the user's or root's alone (as
// open_trusted_file judges one), or null.
const char* why_untrusted(const struct stat& st);

// An absolute form of `path`, made from the current directory, so that the name still means
// the same file after the shell has changed directory.
std::string absolute_path(const std::string& path);
