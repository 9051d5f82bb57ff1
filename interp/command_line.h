// A command line as the dispatcher and the built-ins read it, taken apart once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
    // `text` with whitespace removed at both ends.
    explicit CommandLine(std::string text);

    std::string raw;  // the normalised line
    // The first word, or the text inside a leading pair of double quotes.
    std::string word;
    // The line after the command word, from the whitespace that follows it (after the closing
    // quote of a quoted word; empty when that quote is missing).
    std::string rest;
    std::string argument;            // `rest` without whitespace at either end
    std::vector<std::string> words;  // the line split at runs of spaces (tabs are ordinary)
    // The first word as /bin/sh reads it ('my notes.txt' is one word), its quotes taken off as
    // the shell's own commands take them off a path.
    std::string command;
};

// The words of a text as /bin/sh groups them, each as typed, quotes kept: blanks separate,
// except inside a pair of single or double quotes, after a backslash, and inside $(...),
// ${...} and `...`. A quote left open keeps the rest of the text in its word.
std::vector<std::string> sh_words(std::string_view text);
// Whether the text holds one of `chars` outside quotes, escapes and substitutions.
bool has_unquoted(std::string_view text, std::string_view chars);
// The last of sh_words, or "" for a text without words.
std::string sh_last_word(std::string_view text);

// The command an alias or an association stores for the text typed: one quoted string as a
// whole ('git status', "git status", or quoted pieces side by side that sh reads as one word)
// without its quotes, since they belong to the definition; any other text as typed.
std::string stored_command_text(std::string_view typed);

// A line taken apart at its first list operator outside quotes: ";", "&&" or "||".
struct ListSplit {
    std::string first;  // before the operator, whitespace removed at both ends
    std::string op;     // ";", "&&" or "||"
    std::string rest;   // after it, whitespace removed at both ends
};
// With `semicolons` false only "&&" and "||" count.
std::optional<ListSplit> split_list(std::string_view text, bool semicolons = true);
