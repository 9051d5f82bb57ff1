#include "editor/highlight.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "base/util.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What a byte is to a word outside quotes, in one table: a line is read a byte at a time.
enum class Byte : unsigned char {
    plain,  // part of the word, alone
    ends,   // ends the word: a blank, or the start of an operator or a redirection
    opens,  // starts a quote, an escape or a substitution
};
constexpr auto kBytes = [] {
    std::array<Byte, 256> t{};
    for (const unsigned char c : std::string_view(" \t|&;()<>")) t[c] = Byte::ends;
    for (const unsigned char c : std::string_view("\\'\"`$")) t[c] = Byte::opens;
    return t;
}();
Byte byte_kind(char c) { return kBytes[static_cast<unsigned char>(c)]; }

// The list and pipe operators at i, longest first; 0 when there is none.
std::size_t operator_length(std::string_view s, std::size_t i) {
    static constexpr std::string_view kOperators[] = {"&&", "||", ";;", "|", "&", ";", "(", ")"};
    for (const std::string_view op : kOperators)
        if (s.substr(i, op.size()) == op) return op.size();
    return 0;
}

// A redirection at i (2>, >>, <&, ...): its length, or 0.
std::size_t redirection_length(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j >= s.size() || (s[j] != '<' && s[j] != '>')) return 0;
    ++j;
    if (j < s.size() && (s[j] == '>' || s[j] == '<' || s[j] == '&' || s[j] == '|')) ++j;
    return j - i;
}

// NAME=VALUE: the word sets a variable for the command after it.
bool is_assignment(std::string_view word) {
    const std::size_t eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    for (std::size_t i = 0; i < eq; ++i) {
        const char c = word[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

class Scanner {
public:
    Scanner(std::string_view s, std::vector<CellStyle>& styles) : s_(s), styles_(styles) {}

    // The end of the word that starts at i; quoted stretches in it are marked.
    std::size_t word_end(std::size_t i) {
        while (i < s_.size()) {
            const Byte b = byte_kind(s_[i]);
            if (b == Byte::ends) break;
            i = b == Byte::plain ? i + 1 : unit_end(i, true);
        }
        return i;
    }

private:
    // The end of one unit of a word at i: a character, an escaped one, a quoted stretch or a
    // substitution. `mark`: quoted stretches get the quoted style.
    std::size_t unit_end(std::size_t i, bool mark) {
        const char c = s_[i];
        if (c == '\\') return std::min(i + 2, s_.size());
        if (c == '\'') {
            const std::size_t close = s_.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? s_.size() : close + 1;
            if (mark) quoted(i, end);
            return end;
        }
        if (c == '"') {
            std::size_t j = i + 1;
            while (j < s_.size() && s_[j] != '"')
                j = s_[j] == '\\' ? std::min(j + 2, s_.size()) : inner_end(j);
            const std::size_t end = std::min(j + 1, s_.size());
            if (mark) quoted(i, end);
            return end;
        }
        if (c == '`') return closing(i + 1, '`');
        if (c == '$' && i + 1 < s_.size() && (s_[i + 1] == '(' || s_[i + 1] == '{'))
            return nested(i + 2, s_[i + 1], s_[i + 1] == '(' ? ')' : '}');
        return i + 1;
    }
    // Inside double quotes: a substitution is one unit, anything else one byte.
    std::size_t inner_end(std::size_t j) {
        if (s_[j] == '`' || (s_[j] == '$' && j + 1 < s_.size() && (s_[j + 1] == '(' || s_[j + 1] == '{')))
            return unit_end(j, false);
        return j + 1;
    }
    // From i to just past the `close` that matches an `open` already read, over quotes.
    std::size_t nested(std::size_t i, char open, char close) {
        int depth = 1;
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == close && --depth == 0) return i + 1;
            if (c == open) ++depth;
            i = c == '\\' || c == '\'' || c == '"' || c == '`' || c == '$' ? unit_end(i, false) : i + 1;
        }
        return i;
    }
    std::size_t closing(std::size_t i, char close) {
        while (i < s_.size() && s_[i] != close) i = s_[i] == '\\' ? std::min(i + 2, s_.size()) : i + 1;
        return std::min(i + 1, s_.size());
    }
    void quoted(std::size_t a, std::size_t b) {
        for (std::size_t k = a; k < b; ++k) styles_[k] = CellStyle::quoted;
    }

    std::string_view s_;
    std::vector<CellStyle>& styles_;
};

}  // namespace

std::vector<CellStyle> highlight_line(std::string_view line, const ClassifyWord& classify) {
    std::vector<CellStyle> styles(line.size(), CellStyle::plain);
    Scanner scan(line, styles);
    bool command_next = true;  // the next word is a command word
    bool target_next = false;  // the next word is a redirection's file
    auto mark = [&](std::size_t a, std::size_t b, CellStyle st) {
        for (std::size_t k = a; k < b; ++k) styles[k] = st;
    };
    for (std::size_t i = 0; i < line.size();) {
        if (is_blank(line[i])) {
            ++i;
            continue;
        }
        if (const std::size_t op = operator_length(line, i)) {
            mark(i, i + op, CellStyle::separator);
            command_next = line[i] != ')';
            target_next = false;
            i += op;
            continue;
        }
        if (const std::size_t r = redirection_length(line, i)) {
            mark(i, i + r, CellStyle::separator);
            target_next = true;
            i += r;
            continue;
        }
        if (line[i] == '#') break;  // a comment to the line's end
        const std::size_t end = scan.word_end(i);
        const std::string_view word = line.substr(i, end - i);
        if (target_next) {
            target_next = false;
        } else if (command_next && !is_assignment(word)) {
            std::size_t j = end;
            while (j < line.size() && is_blank(line[j])) ++j;
            const bool alone = j == line.size() || operator_length(line, j) > 0;
            const WordKind kind = classify ? classify(word, alone) : WordKind::unknown;
            if (kind == WordKind::runs || kind == WordKind::keyword) mark(i, end, CellStyle::command);
            if (kind == WordKind::nothing) mark(i, end, CellStyle::bad_command);
            command_next = kind == WordKind::keyword;
        }
        i = end;
    }
    return styles;
}

LookSettings look_settings_from_environment() {
    const char* env_term = std::getenv("TERM");
    const std::string_view term = env_term ? env_term : "";
    LookSettings look;
    if (term == "dumb") return look;
    const char* env_suggest = std::getenv("KESTRUNE_SUGGEST");
    const std::string_view suggest = env_suggest ? env_suggest : "";
    look.suggest =
        !(iequals(suggest, "off") || iequals(suggest, "no") || iequals(suggest, "false") || suggest == "0");
    const char* no_color = std::getenv("NO_COLOR");
    const auto ends_with = [&](std::string_view tail) {
        return term.size() >= tail.size() && term.substr(term.size() - tail.size()) == tail;
    };
    const bool vt = term.size() > 2 && term.substr(0, 2) == "vt" && term[2] >= '0' && term[2] <= '9';
    if ((no_color && *no_color) || term.empty() || vt || ends_with("-m") || ends_with("-mono"))
        look.colours = Colours::mono;
    else
        look.colours = term == "linux" ? Colours::console : Colours::ansi;
    return look;
}
