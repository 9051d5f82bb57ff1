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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Which characters of the text /bin/sh sees outside every quote, escape and substitution: only
// these can separate words or end a command.
std::vector<bool> outside_quotes(std::string_view t) {
    std::vector<bool> out(t.size(), false);
    char quote = 0;  // the open quote: ', " or `
    int depth = 0;   // nesting of $( and ${ (and the brackets inside them)
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            continue;
        }
        if (c == '\\') {  // the next character is taken as it stands
            ++i;
            continue;
        }
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            continue;
        }
        if (c == '$' && i + 1 < t.size() && (t[i + 1] == '(' || t[i + 1] == '{')) {
            ++depth;
            ++i;
            continue;
        }
        if (depth > 0) {
            if (c == '(' || c == '{') ++depth;
            if (c == ')' || c == '}') --depth;
            continue;
        }
        out[i] = true;
    }
    return out;
}

// Where the first list operator outside quotes starts, and its length; npos when none.
std::size_t find_list_operator(std::string_view t, bool semicolons, std::size_t& length) {
    const std::vector<bool> plain = outside_quotes(t);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!plain[i]) continue;
        if (t[i] == ';' && semicolons) {
            length = 1;
            return i;
        }
        if ((t[i] == '&' || t[i] == '|') && i + 1 < t.size() && t[i + 1] == t[i] && plain[i + 1]) {
            length = 2;
            return i;
        }
    }
    return std::string_view::npos;
}

// The text with its quotes taken off when it is one word made only of quoted pieces; none for
// any other text.
std::optional<std::string> whole_quoted(std::string_view text) {
    if (text.empty() || (text[0] != '\'' && text[0] != '"')) return std::nullopt;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char q = text[i];
        if (q != '\'' && q != '"') return std::nullopt;
        std::size_t j = i + 1;
        for (; j < text.size() && text[j] != q; ++j) {
            // In double quotes a backslash escapes what would mean something there, as in sh.
            if (q == '"' && text[j] == '\\' && j + 1 < text.size() &&
                std::string_view("$`\"\\").find(text[j + 1]) != std::string_view::npos)
                ++j;
            out += text[j];
        }
        if (j == text.size()) return std::nullopt;  // a quote left open
        i = j + 1;
    }
    return out;
}

}  // namespace

std::string stored_command_text(std::string_view typed) {
    const std::optional<std::string> inner = whole_quoted(typed);
    // A command is never empty: '' stays as typed.
    return inner && !inner->empty() ? *inner : std::string(typed);
}

std::vector<std::string> sh_words(std::string_view text) {
    const std::vector<bool> plain = outside_quotes(text);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && plain[i] && is_blank(text[i])) ++i;
        if (i == text.size()) break;
        std::size_t j = i;
        while (j < text.size() && !(plain[j] && is_blank(text[j]))) ++j;
        words.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

bool has_unquoted(std::string_view text, std::string_view chars) {
    const std::vector<bool> plain = outside_quotes(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (plain[i] && chars.find(text[i]) != std::string_view::npos) return true;
    }
    return false;
}

std::string sh_last_word(std::string_view text) {
    std::vector<std::string> words = sh_words(text);
    return words.empty() ? std::string() : std::move(words.back());
}

std::optional<ListSplit> split_list(std::string_view text, bool semicolons) {
    std::size_t length = 0;
    const std::size_t at = find_list_operator(text, semicolons, length);
    if (at == std::string_view::npos) return std::nullopt;
    return ListSplit{trim(text.substr(0, at)), std::string(text.substr(at, length)),
                     trim(text.substr(at + length))};
}

CommandLine::CommandLine(std::string text)
    : raw(right_trim(left_just(text))),
      word(get_first_token(raw)),
      rest(after_word(raw)),
      argument(trim(rest)),
      words(space_words(raw)) {
    const std::vector<std::string> sh = sh_words(raw);
    if (!sh.empty()) command = unquote_path(sh.front());
}
