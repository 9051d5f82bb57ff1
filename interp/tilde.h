// Tilde expansion.
#pragma once

#include <string>
#include <string_view>

// Every "~" that starts a word replaced by HOME, every "~user" by that user's home directory.
// A "~" stays as typed when HOME is unset (then "Cannot process ~ - HOME undefined" is
// reported), a "~user" when there is no such user.
std::string expand_tildes(std::string_view text);
