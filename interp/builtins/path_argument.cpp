/*
 * Turns a typed path argument into a plain path, choosing whether quotes or tildes go first.
 */
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/tilde.h"

std::string path_argument(std::string_view text) {
    std::string plain(text);
    rid_quotes(plain);
    if (unquote_path(text) == plain) return expand_tildes(plain);
    return unquote_path(expand_tildes(text));
}
