// Aliases: a name and a replacement text with %1 to %9 substitution.
#pragma once

#include <optional>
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
int dispatch_expansion(std::string_view text, std::string_view args);

// The line dispatch_expansion builds, or none when it would be longer than kLineMax (it is then refused,
// never cut: a cut command line could run something the user did not ask for).
std::optional<std::string> alias_expansion(std::string_view text, std::string_view args);
// Name and text of an "alias" argument text ("ll=dir /w", "ll dir /w", "ll = dir /w").
// The text is empty when only a name is given.
Alias parse_alias_definition(std::string_view rest);
