// Aliases: a name and a replacement text with %1 to %9 substitution.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interp/dispatch.h"

const Alias* find_alias(const std::vector<Alias>& aliases, std::string_view name);  // any case
// Defines or redefines an alias (its place in the table stays where it was first defined).
void define_alias(std::vector<Alias>& aliases, const Alias& alias);

// The line an expansion builds from text and args, or none when it would be longer than
// kLineMax (it is then refused, never cut: a cut command line could run something the user
// did not ask for).
std::optional<std::string> alias_expansion(std::string_view text, std::string_view args);
// Builds the line from text and args, echoes it unless the credits are off, and dispatches it
// in `context` (an alias's or an association's).
void dispatch_expansion(Shell& shell, const DispatchContext& context, std::string_view text,
                        std::string_view args);
// The text as an alias file writes it, so that reading the line back stores `text` again: in
// quotes when it would otherwise lose quotes, blanks at its ends, or be taken for a list.
std::string alias_text_for_file(std::string_view text);
// Name and text of an "alias" argument text ("ll=dir /w", "ll dir /w", "ll = dir /w").
// The text is empty when only a name is given.
Alias parse_alias_definition(std::string_view rest);
