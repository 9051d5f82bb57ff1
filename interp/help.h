// Start-up credits and the "?" help topics.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "interp/command_line.h"

void print_credits();
void print_help(const CommandLine& cl);  // "?" and "? topic", as the table of command words has them

// The shell's own manual page found from where the program is, so that it is there before it
// is installed: beside the program (a build tree) or in the share/man of its prefix; only a
// page that, with every folder above it, belongs to the user or root and that no one else may
// write. None when neither holds one.
std::optional<std::string> own_manual_page();
// The shell's own page for man: the file own_manual_page finds, quoted as one word for sh
// ("-l 'PATH'"), else the page's name.
std::string own_manual_argument();
