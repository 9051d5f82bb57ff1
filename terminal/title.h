// The terminal window's title and icon name.
#pragma once

#include <string>
#include <string_view>

// What a session knows of the terminal's title: the title the terminal had before the shell
// set one, and whether that one waits on the terminal's title stack.
struct TerminalTitle {
    bool bracketed = false;  // -b: the saved title's bracketed part follows the name
    bool queried = false;    // the saved title has been asked for (once, before the first title)
    bool pushed = false;     // the terminal's own title is on its title stack
    std::string saved;       // the title the terminal had at start ("" when it would not say)
};

class Keyboard;

// Shows `name` as the title. The first call asks the terminal for its own title and pushes it;
// keys typed meanwhile go back to `keyboard`.
void show_title(Keyboard& keyboard, TerminalTitle& title, std::string_view name);
// Puts back the title the terminal had before the shell first set one.
void restore_start_title(TerminalTitle& title);

// The title shown for `name`: with `bracketed` (-b) the bracketed part of the saved title (or
// all of it) is appended inside " [...]" unless the saved title is empty; cut to kTaskTitleMax
// characters without splitting a UTF-8 character.
std::string compose_title(std::string_view name, std::string_view saved, bool bracketed);
// At most `max` characters of `text` (UTF-8), never ending inside one.
std::string cut_utf8(std::string_view text, std::size_t max);
