// Extension associations: a data file's extension bound to the command that opens it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interp/shell.h"

// "ext" with its argument text: the listing when empty, one association shown when only an
// extension is given, else defined. False when the extension to show has no association.
bool ext_command(std::vector<Association>& table, std::string_view text);
bool define_association(std::vector<Association>& table, std::string_view extension,
                        std::string_view command);
// An extension as typed, without the dot a user may write before it (".md" is md).
std::string_view extension_without_dot(std::string_view extension);
void list_associations(const std::vector<Association>& table);
// Whether the command word has an association; then `out` holds its command. May rewrite word.
bool find_association(const std::vector<Association>& table, std::string& word, std::string& out);
// Whether the word's own extension has an association (a word without one finds none: its
// data file is never looked for here). Reads nothing but the table.
bool extension_has_association(const std::vector<Association>& table, std::string_view word);
