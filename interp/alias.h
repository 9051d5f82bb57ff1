// Aliases: a name and a replacement text with %1 to %9 substitution.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Alias {
    std::string name;
    std::string text;
};
extern std::vector<Alias> alias_table;   // in definition order

void alias_command(const std::string& line);     // "alias ..." (recorded first)
void unalias_command(const std::string& line);
void clear_alias();
const Alias* find_alias(std::string_view name);  // case-insensitive
// Builds the line from text and args, echoes it unless quiet, dispatches it; the result of it.
int sys_alias(std::string_view text, std::string_view args);
