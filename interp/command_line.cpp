/*
 * Takes a line apart in one chain of member initialisers, where later members are computed from
 * earlier ones, so their declaration order in the struct matters.
 */
#include "interp/command_line.h"

#include "base/util.h"

namespace {

std::string after_word(const std::string& line) {
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        // For "a b" c this returns the c with its leading space.
        return close == std::string::npos ? std::string() : line.substr(close + 1);
    }
    std::size_t i = 0;
    while (i < line.size() && !is_ws(static_cast<unsigned char>(line[i]))) ++i;
    return line.substr(i);
}

}  // namespace

CommandLine::CommandLine(std::string text)
    : raw(right_trim(left_just(text))),
      word(get_first_token(raw)),
      rest(after_word(raw)),
      argument(trim(rest)),
      words(space_words(raw)) {}
