// The pure half of completion: finding the word under the cursor, splitting it into a
// directory and a name, the quoting of what is inserted, and the common continuations.
// Nothing here touches the terminal or the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/drives.h"

// The quotes a place in a line stands inside, as /bin/sh reads them.
enum class Quote : char { none = 0, dbl = '"', single = '\'' };

// A variable reference at the word's end: $NAME, ${NAME, or %NAME in the value of a "set".
enum class VarForm { none, dollar, brace, percent };

// The word to complete, for a line and a cursor.
struct CompletionWord {
    std::string head;                // the line up to the word's end, adjacent quote pairs removed
    std::string rest;                // the line after the word's end, put back after the insertion
    bool skip = false;               // nothing to complete (Tab right after a closing quote)
    std::string token;               // the word as typed, quotes included
    std::string dir;                 // directory part, quotes removed ("" for the current directory)
    std::string name;                // name part, quotes removed
    std::size_t replace_from = 0;    // where in head an inserted name begins (the typed name part,
                                     // with an opening quote in it, is replaced)
    bool open_quote = false;         // the token holds an unclosed double quote
    bool quote_in_name = false;      // ... and that quote stands in the typed name part
    Quote end_quote = Quote::none;   // the quote open at the word's end
    Quote name_quote = Quote::none;  // the quote open where the typed name part begins
    bool dirs_only = false;          // the line begins with "cd " or "chdir "
    bool command_word = false;       // the word is a command's name: the first, or the first after
                                     // "|", ";", "&&", "||" or "(" outside quotes
    VarForm var = VarForm::none;     // the word ends in a variable reference being typed
    std::size_t var_from = 0;        // where in head its name begins
    std::string var_name;            // the name typed so far
};

// Steps before the directory is read: the word end (cursor inside a word completes the whole
// word), the quote clean-up of the head, the directories-only rule, the token and its split.
// A drive letter of `drives` followed by ":" starts a directory part of its own.
CompletionWord split_word(const Drives& drives, std::string_view line, int cursor);

// What follows a completed variable name: "}" after "${", "%" after "%", nothing after "$".
std::string variable_insertion(std::string_view name, VarForm form);

// What replaces the typed name part for a chosen candidate (a name, "/" appended for a
// directory), so that /bin/sh and the shell's own commands read back exactly that name: as it
// is when it holds only letters, digits and "_.,+:@-"; in double quotes when blanks are its
// only other characters; otherwise in single quotes, a single quote inside written '"'"'.
// Inside a quote opened in the directory part it goes on in that quote and closes it. The
// closing quote of a directory stands before the "/"; a blank follows anything but a
// directory. A `relative` name (no directory part) that begins with "-" gets "./" before it,
// so that no program takes it for an option.
std::string insertion_text(std::string_view candidate, Quote context, bool relative);

// What plain mode puts in the line when the candidates share `prefix` (the typed name part
// and its continuation): `keep` characters of the word's head stay and `text` follows. The
// continuation is appended as typed where it needs no quoting; otherwise the typed name part
// is replaced by the prefix in an opening single quote left open, for the next Tab to go on.
struct Partial {
    std::size_t keep = 0;
    std::string text;
};
Partial partial_text(const CompletionWord& w, std::string_view prefix);

// The candidate passes the name filter: it begins with `name`, letter case ignored in every
// script (unicode::fold).
bool name_matches(std::string_view entry, std::string_view name);
// Where in `entry` the text after its match of the typed `name` begins (a fold may be longer
// or shorter than the text: "straße" matches "STRASS" over 6 bytes); unicode::kNoMatch when
// it does not match.
std::size_t matched_length(std::string_view entry, std::string_view name);

// The longest beginning that every candidate shares with the first (letters folded), as the
// first candidate's characters after its match of `typed`. Empty when they part right there.
std::string common_beginning(const std::vector<std::string>& candidates, std::string_view typed);

// How far Tab extends the popup's search along the candidate at `index` from its byte `start`
// (a character's end): to the first place where another candidate with the same beginning
// (letters folded) differs, or by one character when no other candidate shares the beginning.
std::string popup_tab_extension(const std::vector<std::string>& candidates, std::size_t index,
                                std::size_t start);

// The line after an insertion, held to kTypedMax characters: the rest loses characters from
// its end first, then the insertion. Whole UTF-8 characters are dropped.
struct Inserted {
    std::string line;
    int cursor = 0;
};
// When `name_blank` is set, the insertion's last character is the blank after a name: it is not
// doubled when the rest begins with a blank (the cursor goes past that one instead).
Inserted insert_limited(std::string_view base, std::string_view insertion, std::string_view rest,
                        bool name_blank);
