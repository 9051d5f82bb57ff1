// The shell's own command words as completion and the line's colours see them: from the
// session's tables alone, never from a file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Shell;

// The words completion offers where a command stands, besides the programs along PATH: the
// command words of the table (interp/builtins/table.h) and the aliases the session has now.
std::vector<std::string> command_names(const Shell& shell);

// Whether the shell itself takes a line that begins with this command word, as far as its
// tables tell: a built-in's (in any letter case), an alias's, or a data file's whose own
// extension has an association. The word as typed: the dispatcher takes the text inside a
// leading pair of double quotes as the word ("\"ll\"" is the alias ll), and a data file's name
// as sh reads it ("'my notes.txt'" is the file my notes.txt). Looks at no file: a bare word
// whose data file the dispatcher would find by its extension ("Hello" for Hello.class) is not
// one here. The cd spellings ("cd..", "cd-") and programs along PATH are not asked here.
bool is_command_word(const Shell& shell, std::string_view word);
