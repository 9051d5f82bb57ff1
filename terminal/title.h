// The terminal window's title and icon name.
#pragma once

#include <string>
#include <string_view>

// -b: the title shows the saved title in brackets.
extern bool titlebar;

class Keyboard;

// Shows `name` as the title. The first call asks the terminal for its own title; keys typed
// meanwhile go back to `keyboard`.
void show_title(Keyboard& keyboard, std::string_view name);
// Puts back the title the terminal had before the shell first set one.
void restore_start_title();

// The title shown for `name`: with `bracketed` (-b) the bracketed part of the saved title (or
// all of it) is appended inside " [...]" unless the saved title is empty; cut to kTaskTitleMax
// characters without splitting a UTF-8 character.
std::string compose_title(std::string_view name, std::string_view saved, bool bracketed);
// At most `max` characters of `text` (UTF-8), never ending inside one.
std::string cut_utf8(std::string_view text, std::size_t max);
