/*
 * Expands tildes before unquoting, while quotes still mark the text.
 */
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/tilde.h"

std::string path_argument(std::string_view text) { return unquote_path(expand_tildes(text)); }
