// A command line as the dispatcher and the built-ins read it, taken apart once.
#pragma once

#include <string>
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
};
