/*
 * Gathers the offered table words and the session's aliases into one list, and tests a single word
 * by parsing it as a whole line.
 */
#include "interp/command_names.h"

#include "interp/alias.h"
#include "interp/builtins/table.h"
#include "interp/command_line.h"
#include "interp/ext.h"
#include "interp/shell.h"

std::vector<std::string> command_names(const Shell& shell) {
    std::vector<std::string> names;
    for (const CommandWord& w : command_words())
        if (w.offered) names.emplace_back(w.name);
    for (const Alias& a : shell.aliases)
        if (!a.name.empty()) names.push_back(a.name);
    // Neither sorted nor deduplicated: an alias named like an offered built-in is in twice.
    return names;
}

bool is_command_word(const Shell& shell, std::string_view word) {
    const CommandLine cl{std::string(word)};
    if (cl.word.empty()) return false;
    // The line is the word alone, so a row's accepts judges it without arguments.
    if (find_command(cl) != nullptr || find_alias(shell.aliases, cl.word) != nullptr) return true;
    return extension_has_association(shell.associations, cl.command);
}
