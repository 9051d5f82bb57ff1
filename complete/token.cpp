#include "complete/token.h"

#include <algorithm>
#include <iterator>

#include "base/drives.h"
#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"
#include "editor/echo.h"

namespace {

// The quote state after `c`, read in state `q`: a double quote inside single quotes, and a
// single quote inside double quotes, are ordinary characters.
Quote after(Quote q, char c) {
    switch (q) {
    case Quote::none: return c == '"' ? Quote::dbl : (c == '\'' ? Quote::single : Quote::none);
    case Quote::dbl: return c == '"' ? Quote::none : q;
    case Quote::single: return c == '\'' ? Quote::none : q;
    }
    return q;
}

// The end of the word at or after `pos`: the first blank outside quotes, or the length.
int word_end(std::string_view s, int pos) {
    Quote q = Quote::none;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<int>(i) >= pos && s[i] == ' ' && q == Quote::none) return static_cast<int>(i);
        q = after(q, s[i]);
    }
    return static_cast<int>(s.size());
}

// Adjacent pairs of double quotes dropped, except inside single quotes, where they belong to
// a name.
void drop_quote_pairs(std::string& s) {
    std::string out;
    out.reserve(s.size());
    Quote q = Quote::none;
    bool pending = false;
    for (char c : s) {
        if (c == '"' && q != Quote::single) {
            q = after(q, c);
            if (pending)
                out.pop_back();
            else
                out.push_back(c);
            pending = !pending;
            continue;
        }
        out.push_back(c);
        pending = false;
        q = after(q, c);
    }
    s = std::move(out);
}

// Needs no quoting for /bin/sh nor for the shell's own reading of a line.
bool plain_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return true;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return u != 0 && std::string_view("_.,+:@-").find(c) != std::string_view::npos;
}

bool all_plain(std::string_view s) { return std::all_of(s.begin(), s.end(), plain_byte); }

// `text` written inside single quotes after the character `prev`. A single quote closes the
// quote, stands in double quotes and opens it again. The shell's own line reading looks for
// "$*" anywhere and expands "~" after a blank even inside quotes: an empty pair of quotes
// parts those.
std::string single_body(std::string_view text, char prev) {
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\"'\"'";
        else if ((c == '*' && prev == '$') || (c == '~' && prev == ' '))
            out.append("''").push_back(c);
        else
            out.push_back(c);
        prev = c;
    }
    return out;
}

// `text` can stand inside double quotes: nothing there that sh expands, and no "~" after a
// blank for the shell's own tilde expansion.
bool double_safe(std::string_view text, char prev) {
    for (char c : text) {
        if (c == '$' || c == '`' || c == '\\' || c == '"' || (c == '~' && prev == ' ')) return false;
        prev = c;
    }
    return true;
}

// A whole name outside quotes.
std::string quote_word(std::string_view name) {
    if (all_plain(name)) return std::string(name);
    if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' ' || plain_byte(c); }))
        return "\"" + std::string(name) + "\"";
    return "'" + single_body(name, '\'') + "'";
}

// Removes whole UTF-8 characters from the end of s until `excess` bytes are gone or s is empty.
void drop_tail(std::string& s, std::size_t& excess) {
    while (excess > 0 && !s.empty()) {
        std::size_t n = s.size() - 1;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        const std::size_t dropped = s.size() - n;
        s.resize(n);
        excess = dropped >= excess ? 0 : excess - dropped;
    }
}

// The character at i of s, outside quotes, ends one command and begins the next: "|", ";",
// "(", or either "&" of "&&".
bool separates_commands(std::string_view s, std::size_t i) {
    const char c = s[i];
    if (c == '|' || c == ';' || c == '(') return true;
    return c == '&' && ((i + 1 < s.size() && s[i + 1] == '&') || (i > 0 && s[i - 1] == '&'));
}

bool var_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// A variable reference at the end of the token that begins at `start` in the head: "$" or
// "${" where sh expands them (not in single quotes, not after a backslash), "%" when it opens a
// reference in the value of a "set".
void find_variable(CompletionWord& w, std::size_t start) {
    const std::string& t = w.token;
    std::size_t j = t.size();
    while (j > 0 && var_char(t[j - 1])) --j;
    if (j == 0 || (j < t.size() && t[j] >= '0' && t[j] <= '9')) return;
    std::size_t sigil = j - 1;
    VarForm form = VarForm::none;
    if (t[sigil] == '$') {
        form = VarForm::dollar;
    } else if (t[sigil] == '{' && sigil > 0 && t[sigil - 1] == '$') {
        form = VarForm::brace;
        --sigil;
    } else if (t[sigil] == '%') {
        const std::string& h = w.head;
        const std::size_t at = start + sigil;
        const std::size_t eq = h.find('=');
        if (!istarts_with(h, "set ") || eq == std::string::npos || eq > at) return;
        // An even count of "%" between the "=" and this one: it opens a reference.
        if (std::count(h.begin() + static_cast<std::ptrdiff_t>(eq),
                       h.begin() + static_cast<std::ptrdiff_t>(at), '%') %
                2 !=
            0)
            return;
        form = VarForm::percent;
    } else {
        return;
    }
    if (form != VarForm::percent) {
        Quote q = Quote::none;
        for (std::size_t i = 0; i < sigil; ++i) q = after(q, t[i]);
        if (q == Quote::single || (sigil > 0 && t[sigil - 1] == '\\')) return;
    }
    w.var = form;
    w.var_from = start + j;
    w.var_name = t.substr(j);
}

}  // namespace

CompletionWord split_word(const Drives& drives, std::string_view line, int cursor) {
    CompletionWord w;
    const int length = static_cast<int>(line.size());
    cursor = std::clamp(cursor, 0, length);
    int end = cursor < length ? word_end(line, cursor) : length;
    end = std::clamp(end, cursor, length);
    w.rest = std::string(line.substr(static_cast<std::size_t>(end)));
    w.head = std::string(line.substr(0, static_cast<std::size_t>(end)));
    drop_quote_pairs(w.head);

    const std::string& h = w.head;
    w.dirs_only = (length > 2 && istarts_with(h, "cd ")) || (length > 5 && istarts_with(h, "chdir "));

    // The word begins after the last blank or command separator outside quotes; a command's
    // name comes first on the line and after each separator.
    std::size_t start = 0;
    Quote q = Quote::none;
    bool expect_command = true;
    bool in_word = false;
    for (std::size_t i = 0; i < h.size(); ++i) {
        const char c = h[i];
        if (q == Quote::none && c == ' ') {
            if (in_word) expect_command = false;
            in_word = false;
            start = i + 1;
        } else if (q == Quote::none && separates_commands(h, i)) {
            expect_command = true;
            in_word = false;
            start = i + 1;
        } else {
            in_word = true;
        }
        q = after(q, c);
    }
    w.command_word = expect_command;
    // Right after a closing quote there is nothing to complete.
    if (q == Quote::none && !h.empty() && (h.back() == '"' || h.back() == '\'') && start < h.size()) {
        w.skip = true;
        return w;
    }
    w.token = h.substr(start);
    find_variable(w, start);

    // The token as sh reads it: quotes removed, with where each character came from. A "/"
    // separates anywhere; a backslash only outside quotes, since a quoted one is a name's.
    std::string unquoted;
    std::vector<std::size_t> from;
    std::size_t sep_at = std::string::npos;  // in the token, just after the last separator
    Quote sep_quote = Quote::none;
    std::size_t opened = 0;  // where the quote open at the end began
    q = Quote::none;
    for (std::size_t i = 0; i < w.token.size(); ++i) {
        const char c = w.token[i];
        const Quote next = after(q, c);
        if (next != q) {
            if (next != Quote::none) opened = i;
            q = next;
            continue;
        }
        unquoted.push_back(c);
        from.push_back(i);
        if (c == '/' || (c == '\\' && q == Quote::none)) {
            sep_at = i + 1;
            sep_quote = q;
        }
    }
    w.end_quote = q;
    // Where the typed name part begins inside the token.
    std::size_t typed_name = 0;
    if (sep_at != std::string::npos) {
        const std::size_t k =
            static_cast<std::size_t>(std::find(from.begin(), from.end(), sep_at - 1) - from.begin());
        w.dir = unquoted.substr(0, k + 1);
        w.name = unquoted.substr(k + 1);
        typed_name = sep_at;
        w.name_quote = sep_quote;
    } else if (unquoted.size() >= 2 && unquoted[1] == ':' && drives.find(unquoted[0]) != nullptr) {
        // A drive letter: the name completes in the directory the user was last in on it.
        w.dir = unquoted.substr(0, 2);
        w.name = unquoted.substr(2);
        typed_name = from[1] + 1;
        Quote at = Quote::none;
        for (std::size_t i = 0; i < typed_name; ++i) at = after(at, w.token[i]);
        w.name_quote = at;
    } else {
        w.name = unquoted;
    }
    w.replace_from = start + typed_name;
    w.open_quote = q != Quote::none;
    if (w.open_quote) w.quote_in_name = opened >= typed_name;
    return w;
}

std::string variable_insertion(std::string_view name, VarForm form) {
    std::string t(name);
    if (form == VarForm::brace)
        t.push_back('}');
    else if (form == VarForm::percent)
        t.push_back('%');
    return t;
}

std::string insertion_text(std::string_view candidate, Quote context, bool relative) {
    const bool dir = !candidate.empty() && candidate.back() == '/';
    const std::string_view name = dir ? candidate.substr(0, candidate.size() - 1) : candidate;
    std::string t;
    switch (context) {
    case Quote::none:
        if (relative && !name.empty() && name.front() == '-') t = "./";
        t += quote_word(name);
        break;
    case Quote::dbl:
        // Goes on in the quote when it can, else closes it and quotes itself.
        if (double_safe(name, '/'))
            t.append(name).push_back('"');
        else
            t = "\"" + quote_word(name);
        break;
    case Quote::single: t = single_body(name, '/') + "'"; break;
    }
    // A directory's closing quote stands before the separator, so that more can be typed
    // after the separator and a second Tab completes inside it.
    t.push_back(dir ? '/' : ' ');
    return t;
}

Partial partial_text(const CompletionWord& w, std::string_view prefix) {
    const std::string_view more = prefix.substr(std::min(w.name.size(), prefix.size()));
    const char prev = w.head.empty() ? ' ' : w.head.back();
    const bool relative = w.dir.empty();
    const bool dash = relative && !prefix.empty() && prefix.front() == '-';
    Partial p;
    p.keep = w.head.size();
    switch (w.end_quote) {
    case Quote::none:
        if (all_plain(prefix) && !dash) {
            p.text.assign(more);
            return p;
        }
        break;
    case Quote::dbl:
        if (double_safe(more, prev)) {
            p.text.assign(more);
            return p;
        }
        break;
    case Quote::single: p.text = single_body(more, prev); return p;
    }
    // The typed name part gives way to the whole prefix, quoted and left open.
    p.keep = w.replace_from;
    switch (w.name_quote) {
    case Quote::none:
        if (dash) p.text = "./";
        if (all_plain(prefix))
            p.text.append(prefix);
        else
            p.text += "'" + single_body(prefix, '\'');
        break;
    case Quote::dbl: p.text = "\"'" + single_body(prefix, '\''); break;
    case Quote::single: p.text = single_body(prefix, '/'); break;
    }
    return p;
}

bool name_matches(std::string_view entry, std::string_view name) {
    return matched_length(entry, name) != unicode::kNoMatch;
}

std::size_t matched_length(std::string_view entry, std::string_view name) {
    return unicode::folded_prefix(entry, unicode::fold(name));
}

std::string common_beginning(const std::vector<std::string>& candidates, std::string_view typed) {
    if (candidates.empty()) return {};
    const std::string& first = candidates.front();
    const std::size_t from = unicode::folded_prefix(first, unicode::fold(typed));
    if (from == unicode::kNoMatch) return {};
    // The ends of the first's characters, kept while every other candidate has a beginning
    // that folds like the first's up to there.
    std::vector<std::size_t> shared = unicode::common_folded_beginnings(first, first);
    std::vector<std::size_t> with, both;
    for (std::size_t j = 1; j < candidates.size() && !shared.empty() && shared.back() > from; ++j) {
        unicode::common_folded_beginnings(first, candidates[j], with);
        both.clear();
        std::set_intersection(shared.begin(), shared.end(), with.begin(), with.end(),
                              std::back_inserter(both));
        shared.swap(both);
    }
    if (shared.empty() || shared.back() <= from) return {};
    return first.substr(from, shared.back() - from);
}

std::string popup_tab_extension(const std::vector<std::string>& candidates, std::size_t index,
                                std::size_t start) {
    if (index >= candidates.size()) return {};
    const std::string& sel = candidates[index];
    // Where the selection's characters end; for each, how many other candidates begin as the
    // selection does up to there (letters folded), and how many of those go on as it does to its
    // next character. Every candidate is looked at: on the command word the commands and the
    // files are two sorted runs, so equal beginnings need not stand side by side.
    const std::vector<std::size_t> ends = unicode::common_folded_beginnings(sel, sel);
    std::vector<std::size_t> sharing(ends.size()), going_on(ends.size());
    std::vector<std::size_t> with;
    for (std::size_t j = 0; j < candidates.size(); ++j) {
        if (j == index) continue;
        unicode::common_folded_beginnings(sel, candidates[j], with);
        std::size_t k = 0;
        for (std::size_t w = 0; w < with.size(); ++w) {
            while (ends[k] < with[w]) ++k;
            ++sharing[k];
            if (w + 1 < with.size() && k + 1 < ends.size() && with[w + 1] == ends[k + 1]) ++going_on[k];
        }
    }
    std::size_t k =
        static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), start) - ends.begin());
    if (k == ends.size()) return {};
    const std::size_t from = ends[k];
    while (k + 1 < ends.size()) {
        if (going_on[k] < sharing[k]) break;  // another candidate parts from the selection here
        const bool shared = sharing[k] > 0;
        ++k;
        if (!shared) break;  // unique: one character per press
    }
    return sel.substr(from, ends[k] - from);
}

Inserted insert_limited(std::string_view base, std::string_view insertion, std::string_view rest,
                        bool name_blank) {
    std::string ins(insertion);
    std::string r(rest);
    std::size_t skip_blank = 0;
    if (name_blank && !ins.empty() && ins.back() == ' ' && !r.empty() && r.front() == ' ') {
        ins.pop_back();
        skip_blank = 1;
    }
    const std::size_t total = base.size() + ins.size() + r.size();
    if (total > kTypedMax) {
        std::size_t excess = total - kTypedMax;
        drop_tail(r, excess);
        drop_tail(ins, excess);
        if (r.empty()) skip_blank = 0;
    }
    Inserted out;
    out.line.reserve(base.size() + ins.size() + r.size());
    out.line.append(base).append(ins).append(r);
    out.cursor = static_cast<int>(base.size() + ins.size() + skip_blank);
    return out;
}
