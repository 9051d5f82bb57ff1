#include "editor/edits.h"

#include <string>

#include "base/globals.h"
#include "base/unicode.h"
#include "editor/suggest.h"

namespace {

std::size_t next_unit(std::string_view s, std::size_t i) { return unicode::next_boundary(s, i); }
std::size_t prev_unit(std::string_view s, std::size_t i) { return unicode::prev_boundary(s, i); }
std::size_t floor_unit(std::string_view s, std::size_t i) { return unicode::floor_boundary(s, i); }
// The boundary at or after byte i: where the cursor goes when an edit left it inside a cluster.
std::size_t ceil_unit(std::string_view s, std::size_t i) {
    return floor_unit(s, i) == i ? i : next_unit(s, i);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool word_at(const LineState& s, std::size_t i) { return unicode::is_word_cluster(s.text, i); }

LineState refuse(LineState s) {
    s.refused = true;
    return s;
}

// The last blank-delimited word of a line ("" for a line of blanks).
std::string_view last_word(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_blank(line[start - 1])) --start;
    return line.substr(start, end - start);
}

// A deletion of more than one character is kept for Ctrl-Y; a single one is not.
void keep_deleted(LineState& s, std::string_view text) {
    if (!text.empty() && next_unit(text, 0) < text.size()) s.killed = text;
}

// Deletes the text from `from` to `to`, which hold the cursor between them.
LineState delete_range(LineState s, std::size_t from, std::size_t to) {
    if (from == to) return s;
    keep_deleted(s, std::string_view(s.text).substr(from, to - from));
    s.text.erase(from, to - from);
    s.cursor = from;
    return s;
}

// Puts `text` in at the cursor as typing it would: inserted, or over as many characters in
// overwrite mode. A text that would make the line too long is refused whole.
LineState put_text(LineState s, std::string_view text) {
    const std::size_t n = text.size();
    const std::size_t len = s.text.size();
    std::size_t e = s.cursor;
    if (!s.insert)
        for (std::size_t i = 0; i < n && e < len; i = next_unit(text, i)) e = next_unit(s.text, e);
    const std::size_t grown = len - (e - s.cursor) + n;
    if (grown > kTypedMax && grown > len) return refuse(std::move(s));
    if (n == 0) return s;
    s.text.replace(s.cursor, e - s.cursor, text);
    s.cursor += n;
    return s;
}

// The suggestion for the line, when the cursor is at its end.
std::string_view suggestion_for(const LineState& s, EditContext& c) {
    if (!c.suggestion || s.cursor != s.text.size()) return {};
    return c.suggestion(s.text);
}

// The first `n` bytes of the suggestion put after the line, as typing would not limit them:
// the line becomes (the start of) an entry, and no entry is longer than a line may be.
LineState take_suggested(LineState s, std::string_view suggestion, std::size_t n) {
    std::string text = s.text;
    text.append(suggestion.substr(0, n));
    return edits::replace_line(std::move(s), text);
}

LineState step_history(LineState s, EditContext& c, bool back, bool prefix) {
    if (c.history == nullptr || c.history->empty()) return s;
    const std::size_t keep = s.cursor;
    const std::string folded =
        prefix ? unicode::fold(std::string_view(s.text).substr(0, keep)) : std::string();
    std::string entry = s.text;
    const int pos = static_cast<int>(s.cursor);
    const int len = static_cast<int>(s.text.size());
    if (back)
        c.history->step_back(entry, pos, len, prefix);
    else
        c.history->step_forward(entry, pos, len, prefix);
    s = edits::replace_line(std::move(s), entry);
    if (!prefix) return s;
    // The search goes on from the same prefix: the cursor stands after the entry's match of it,
    // which may be longer or shorter than the typed text ("ß" matches "SS", a precomposed "é"
    // matches a decomposed one).
    std::size_t at = unicode::folded_prefix(s.text, folded);
    if (at == unicode::kNoMatch) at = keep;
    s.cursor = at < s.text.size() ? floor_unit(s.text, at) : s.text.size();
    return s;
}

}  // namespace

namespace edits {

LineState type_text(LineState s, std::string_view ch) {
    const std::size_t n = ch.size();
    const std::size_t len = s.text.size();
    if (!s.insert && s.cursor < len) {
        const std::size_t e = next_unit(s.text, s.cursor);
        // Overwriting never lengthens a full line; a recalled one of 1024 may still be edited.
        const std::size_t grown = len - (e - s.cursor) + n;
        if (grown > kTypedMax && grown > len) return refuse(std::move(s));
        s.text.replace(s.cursor, e - s.cursor, ch);
        s.cursor = ceil_unit(s.text, s.cursor + n);
        return s;
    }
    if (len + n > kTypedMax) return refuse(std::move(s));
    // What was typed may join the cluster before it (a combining mark, a modifier, a joiner):
    // the cursor goes behind the cluster it ends up in.
    s.text.insert(s.cursor, ch);
    s.cursor = ceil_unit(s.text, s.cursor + n);
    return s;
}

LineState insert_text(LineState s, std::string_view text) {
    if (text.empty()) return s;
    s.text.insert(s.cursor, text);
    s.cursor = ceil_unit(s.text, s.cursor + text.size());
    return s;
}

LineState replace_line(LineState s, std::string_view text) {
    s.text = text;
    if (s.text.size() > kLineMax) s.text.resize(floor_unit(text, kLineMax));
    s.cursor = s.text.size();
    return s;
}

LineState start_of_line(LineState s, EditContext&) {
    s.cursor = 0;
    return s;
}

LineState end_of_line(LineState s, EditContext&) {
    s.cursor = s.text.size();
    return s;
}

LineState left(LineState s, EditContext&) {
    if (s.cursor > 0) s.cursor = prev_unit(s.text, s.cursor);
    return s;
}

LineState right(LineState s, EditContext&) {
    if (s.cursor < s.text.size()) s.cursor = next_unit(s.text, s.cursor);
    return s;
}

LineState word_right(LineState s, EditContext&) {
    const std::size_t len = s.text.size();
    bool in_word = s.cursor < len && word_at(s, s.cursor);
    for (std::size_t i = s.cursor < len ? next_unit(s.text, s.cursor) : len; i < len;
         i = next_unit(s.text, i)) {
        const bool w = word_at(s, i);
        if (w && !in_word) {
            s.cursor = i;
            return s;
        }
        in_word = w;
    }
    return s;
}

LineState right_or_take(LineState s, EditContext& c) {
    const std::string_view rest = suggestion_for(s, c);
    return rest.empty() ? right(std::move(s), c) : take_suggested(std::move(s), rest, rest.size());
}

LineState end_or_take(LineState s, EditContext& c) {
    const std::string_view rest = suggestion_for(s, c);
    return rest.empty() ? end_of_line(std::move(s), c) : take_suggested(std::move(s), rest, rest.size());
}

LineState word_right_or_take(LineState s, EditContext& c) {
    const std::string_view rest = suggestion_for(s, c);
    return rest.empty() ? word_right(std::move(s), c)
                        : take_suggested(std::move(s), rest, next_word_length(rest));
}

LineState word_left(LineState s, EditContext&) {
    std::size_t i = s.cursor;
    while (i > 0 && !word_at(s, prev_unit(s.text, i))) i = prev_unit(s.text, i);
    if (i == 0) return s;
    while (i > 0 && word_at(s, prev_unit(s.text, i))) i = prev_unit(s.text, i);
    s.cursor = i;
    return s;
}

LineState delete_here(LineState s, EditContext&) {
    if (s.cursor >= s.text.size()) return s;
    s.text.erase(s.cursor, next_unit(s.text, s.cursor) - s.cursor);
    return s;
}

LineState delete_left(LineState s, EditContext&) {
    if (s.cursor == 0) return s;
    const std::size_t b = prev_unit(s.text, s.cursor);
    s.text.erase(b, s.cursor - b);
    s.cursor = b;
    return s;
}

LineState delete_to_end(LineState s, EditContext&) {
    keep_deleted(s, std::string_view(s.text).substr(s.cursor));
    s.text.resize(s.cursor);
    return s;
}

LineState delete_to_start(LineState s, EditContext&) {
    const std::size_t to = s.cursor;
    return delete_range(std::move(s), 0, to);
}

LineState clear_line(LineState s, EditContext&) {
    s.text.clear();
    s.cursor = 0;
    return s;
}

LineState delete_blank_word_left(LineState s, EditContext&) {
    std::size_t i = s.cursor;
    while (i > 0 && is_blank(s.text[i - 1])) --i;
    while (i > 0 && !is_blank(s.text[i - 1])) --i;
    const std::size_t to = s.cursor;
    return delete_range(std::move(s), i, to);
}

LineState delete_word_left(LineState s, EditContext& c) {
    const std::size_t to = s.cursor;
    s = word_left(std::move(s), c);
    const std::size_t from = s.cursor;
    return delete_range(std::move(s), from, to);
}

LineState delete_word_right(LineState s, EditContext&) {
    const std::size_t len = s.text.size();
    std::size_t i = s.cursor;
    // From a word's first character, where the word moves and Home leave the cursor, the blanks
    // after the word go too, so that the words around it stay one blank apart.
    const bool word_start = i < len && word_at(s, i) && (i == 0 || is_blank(s.text[i - 1]));
    while (i < len && !word_at(s, i)) i = next_unit(s.text, i);
    if (i == len) return s;  // no word follows
    while (i < len && word_at(s, i)) i = next_unit(s.text, i);
    if (word_start)
        while (i < len && is_blank(s.text[i])) ++i;
    const std::size_t from = s.cursor;
    return delete_range(std::move(s), from, i);
}

LineState yank(LineState s, EditContext&) {
    if (s.killed.empty()) return s;
    const std::string text = s.killed;
    return put_text(std::move(s), text);
}

LineState toggle_insert(LineState s, EditContext&) {
    s.insert = !s.insert;
    return s;
}

LineState history_previous(LineState s, EditContext& c) { return step_history(std::move(s), c, true, false); }
LineState history_next(LineState s, EditContext& c) { return step_history(std::move(s), c, false, false); }
LineState history_prefix_back(LineState s, EditContext& c) {
    return step_history(std::move(s), c, true, true);
}

LineState insert_last_word(LineState s, EditContext& c) {
    if (c.history == nullptr || c.history->empty()) return s;
    const History& h = *c.history;
    const bool again =
        s.last_word.back > 0 && s.cursor == s.last_word.after_cursor && s.text == s.last_word.after;
    const int back = again ? s.last_word.back + 1 : 1;
    if (back > h.size()) return refuse(std::move(s));
    const std::string word(last_word(h[h.size() - back]));
    if (!again) {
        s.last_word.before = s.text;
        s.last_word.before_cursor = s.cursor;
    } else {
        // Back to the line as it was before the first Alt-.: the older word goes in there.
        s.text = s.last_word.before;
        s.cursor = s.last_word.before_cursor;
    }
    s.last_word.back = back;
    s = put_text(std::move(s), word);
    if (s.refused) {
        if (again) {  // the line stays as it was
            s.text = s.last_word.after;
            s.cursor = s.last_word.after_cursor;
        }
        return s;
    }
    s.last_word.after = s.text;
    s.last_word.after_cursor = s.cursor;
    return s;
}

}  // namespace edits

std::vector<std::string> paste_lines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (i + 1 < text.size()) lines.emplace_back();
        } else if (c != '\0') {
            lines.back().push_back(c);
        }
    }
    return lines;
}
