/*
 * Keeps the alias table and turns an alias's text plus typed arguments into a command line. The
 * table is a plain vector searched from the front, ignoring case. A definition is split into name
 * and text before it is stored; on use, the text and arguments are joined, checked against
 * kLineMax and handed to the shell's dispatcher.
 */
#include "interp/alias.h"

#include <cstdio>

#include "base/globals.h"
#include "base/util.h"
#include "interp/command_line.h"

// The pointer goes into the vector, so a define_alias that appends may leave it dangling.
const Alias* find_alias(const std::vector<Alias>& aliases, std::string_view name) {
    for (const Alias& a : aliases) {
        if (iequals(a.name, name)) return &a;
    }
    return nullptr;
}

void define_alias(std::vector<Alias>& aliases, const Alias& alias) {
    for (Alias& a : aliases) {
        if (iequals(a.name, alias.name)) {
            // Only the text changes: the name keeps the spelling of its first definition.
            a.text = alias.text;
            return;
        }
    }
    aliases.push_back(alias);
}

Alias parse_alias_definition(std::string_view rest) {
    Alias out;
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
        if (rest[i] == '=') {
            out.name = std::string(rest.substr(0, i));
            out.text = left_just(rest.substr(i + 1));
            return out;
        }
        if (rest[i] == ' ') break;
    }
    out.name = std::string(rest.substr(0, i));
    if (i == rest.size()) return out;
    while (i < rest.size() && rest[i] == ' ') ++i;
    // Only one "=" is skipped: "ll = dir /w" gives "dir /w", while "ll = =x" keeps "=x".
    if (i < rest.size() && rest[i] == '=') ++i;
    out.text = left_just(rest.substr(i));
    return out;
}

std::string alias_text_for_file(std::string_view text) {
    const bool plain = stored_command_text(text) == text && !split_list(text) && text == trim(text);
    if (plain) return std::string(text);
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quote, adds a double-quoted ', and reopens: it's becomes 'it'"'"'s'.
            out += "'\"'\"'";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::optional<std::string> alias_expansion(std::string_view text, std::string_view args) {
    std::string out;
    if (ridspace_count(args) == 0) {
        // Without arguments the text is used untouched, "%1" included.
        out = std::string(text);
    } else if (text.find('%') == std::string_view::npos) {
        out = std::string(text) + " " + std::string(args);
    } else {
        // Words as sh reads them: a quoted name is one word and keeps its quotes, so it
        // reaches sh as the one word it was.
        const std::vector<std::string> words = sh_words(args);
        std::size_t highest = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%') {
                out += text[i];
                continue;
            }
            out += '%';
            if (i + 1 == text.size()) break;
            const char next = text[++i];
            if (next >= '1' && next <= '9' && static_cast<std::size_t>(next - '0') <= words.size()) {
                const std::size_t n = static_cast<std::size_t>(next - '0');
                out.pop_back();
                out += words[n - 1];
                if (n > highest) highest = n;
            }
        }
        // Words past the highest one used follow at the end: "copy %2 %1" with "a b c" gives "copy
        // b a c". A lower word left unused is dropped: "%2" alone gives "b c".
        for (std::size_t n = highest; n < words.size(); ++n) out += " " + words[n];
    }
    if (out.size() > kLineMax) return std::nullopt;
    return out;
}

void dispatch_expansion(Shell& shell, const DispatchContext& context, std::string_view text,
                        std::string_view args) {
    const std::optional<std::string> line = alias_expansion(text, args);
    if (!line) {
        std::printf("expanded line longer than %zu characters: not run\n", kLineMax);
        return;
    }
    if (shell.options.show_credits) std::printf("%s\n", visible(*line).c_str());
    // The raw line is dispatched; visible() shapes only the echo.
    shell.dispatch(context, *line);
}
