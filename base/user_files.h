// Where the shell keeps the files of its own that the user never names: the saved history and
// the start-up settings, in the folders the XDG base directory rules give.
#pragma once

#include <string>
#include <string_view>

// `relative` under the folder that the variable `xdg_var` names (when it holds an absolute
// path), else under `$HOME/fallback`. "" when neither gives a folder.
std::string user_file(const char* xdg_var, std::string_view fallback, std::string_view relative);

// "$XDG_CONFIG_HOME/kestrune/settings", else "~/.config/kestrune/settings".
std::string default_settings_path();

// Creates each missing folder on the way to the file `path` with mode 0700 (only its owner
// may look in). False with errno set when a folder cannot be made.
bool make_parent_folders(const std::string& path);

// An absolute form of `path`, made from the current directory, so that the name still means
// the same file after the shell has changed directory.
std::string absolute_path(const std::string& path);
