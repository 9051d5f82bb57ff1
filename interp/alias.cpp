#include "interp/alias.h"

#include <algorithm>
#include <cstdio>

#include "editor/history.h"
#include "interp/builtins.h"
#include "interp/dispatch.h"
#include "interp/tilde.h"
#include "base/globals.h"
#include "interp/settings.h"
#include "base/util.h"

std::vector<Alias> alias_table;

namespace {

Alias* find_alias_mutable(std::string_view name) {
    for (Alias& a : alias_table) {
        if (iequals(a.name, name)) return &a;
    }
    return nullptr;
}

// The line after its first blank-separated word (as the command word was taken).
std::string after_command_word(const std::string& line) {
    const std::string word = get_first_token(line);
    std::size_t skip = word.size();
    if (!line.empty() && line[0] == '"') skip += 2;
    return skip < line.size() ? line.substr(skip) : std::string();
}

}  // namespace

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
    if (i < rest.size() && rest[i] == '=') ++i;
    out.text = left_just(rest.substr(i));
    return out;
}

void alias_command(const std::string& line) {
    add_history(line);
    if (ridspace_count(line) == 5) {
        if (alias_table.empty()) {
            std::printf("no aliases defined\n");
            return;
        }
        for (const Alias& a : alias_table) std::printf("%s = %s\n", a.name.c_str(), a.text.c_str());
        return;
    }
    const Alias def = parse_alias_definition(left_just(after_command_word(line)));
    if (def.text.empty()) {
        if (const Alias* a = find_alias(def.name)) {
            std::printf("%s = %s\n", def.name.c_str(), a->text.c_str());
        } else {
            std::printf("no such alias: '%s'\n", visible(def.name).c_str());
        }
        return;
    }
    if (iequals(def.name, "-w")) {
        if (alias_table.empty()) {
            std::printf("no aliases defined\n");
            return;
        }
        // Spelt like the argument of "source", so the same name reads the file back.
        write_alias_file(path_argument(def.text));
        return;
    }
    if (Alias* a = find_alias_mutable(def.name)) {
        a->text = def.text;
    } else {
        alias_table.push_back(def);
    }
}

void unalias_command(const std::string& line) {
    const std::vector<std::string> words = space_words(line);
    if (words.size() < 2) {
        std::printf("unalias <keyword>\n");
    } else if (alias_table.empty()) {
        std::printf("no aliases defined\n");
    } else {
        const auto it = std::find_if(alias_table.begin(), alias_table.end(),
                                     [&](const auto& a) { return iequals(a.name, words[1]); });
        if (it != alias_table.end()) alias_table.erase(it);
        else std::printf("no such alias: '%s'\n", visible(words[1]).c_str());
    }
    if (alias_table.empty()) alias_table.shrink_to_fit();
    add_history(line);
}

void clear_alias() {
    alias_table.clear();
    alias_table.shrink_to_fit();
}

const Alias* find_alias(std::string_view name) { return find_alias_mutable(name); }

std::optional<std::string> alias_expansion(std::string_view text, std::string_view args) {
    std::string out;
    if (ridspace_count(args) == 0) {
        out = std::string(text);
    } else if (text.find('%') == std::string_view::npos) {
        out = std::string(text) + " " + std::string(args);
    } else {
        const std::vector<std::string> words = space_words(args);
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
        for (std::size_t n = highest; n < words.size(); ++n) out += " " + words[n];
    }
    if (out.size() > kLineMax) return std::nullopt;
    return out;
}

int dispatch_expansion(std::string_view text, std::string_view args) {
    const std::optional<std::string> line = alias_expansion(text, args);
    if (!line) {
        std::printf("expanded line longer than %zu characters: not run\n", kLineMax);
        return 0;
    }
    if (OpeningMsg) std::printf("%s\n", visible(*line).c_str());
    return dispatch_line(*line);
}
