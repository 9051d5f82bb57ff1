// Tilde expansion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every "~" outside quotes that starts a word replaced by HOME, every "~user" by that user's
// home directory; one inside single or double quotes is text. A "~" stays as typed when HOME
// is unset (then "Cannot process ~ - HOME undefined" is reported, unless `say_missing_home` is
// false), a "~user" when there is no such user.
std::string expand_tildes(std::string_view text, bool say_missing_home = true);
// The same for a line that goes to /bin/sh: each home directory put in as one word of sh's
// (quoted when it holds blanks, quotes or "$"), since sh itself never splits or expands what
// "~" gives.
std::string expand_tildes_for_sh(std::string_view text);
// The home directory of a user ("" for HOME), or none.
std::optional<std::string> home_of(std::string_view user);
