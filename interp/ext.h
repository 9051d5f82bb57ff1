// Extension associations: a data file's extension bound to the command that opens it.
#pragma once

#include <string>
#include <string_view>

void add_ext(std::string_view text);                          // "ext" with its arguments
void add_ext(std::string_view extension, std::string_view command);
void show_ext();
void free_ext();
void unext_command(const std::string& line);
// Whether the command word has an association; then `out` holds its command. May rewrite word.
bool ext_defined(std::string& word, std::string& out);
