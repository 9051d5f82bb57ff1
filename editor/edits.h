// The edits of the line: each takes the line as it is and gives the line as the key leaves it.
// None of them touches the terminal; the editor draws the result. An edit that is refused
// (the line would grow past its limit, nothing older to recall) gives the line back unchanged
// with `refused` set.
//
// Text is UTF-8 and the cursor moves and deletes whole grapheme clusters (base/unicode.h).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "editor/history.h"
#include "editor/line_state.h"

// What an edit may use besides the line: the session's history (none: there is none), and the
// suggestion shown after a line's end (none: no suggestions). The history keys move its
// browse cursor.
struct EditContext {
    History* history = nullptr;
    // The suggested rest of a line with the cursor at its end ("" for none).
    std::function<std::string_view(std::string_view line)> suggestion;
};

// An edit a key is bound to (editor/key_bindings.h).
using Edit = LineState (*)(LineState, EditContext&);

namespace edits {

// ---- text, not bound to a key: the editor calls these for typed text, pastes and choices

// One typed character (its bytes, or one byte that is not UTF-8), inserted or over the
// character at the cursor. Refused when it would make the line longer than kTypedMax.
LineState type_text(LineState s, std::string_view ch);
// Text put in at the cursor whatever the mode (a paste's line); the caller checked it fits.
LineState insert_text(LineState s, std::string_view text);
// The whole line replaced (a history entry, a chosen item), held to kLineMax, cursor at its end.
LineState replace_line(LineState s, std::string_view text);

// ---- moves

LineState start_of_line(LineState s, EditContext&);
LineState end_of_line(LineState s, EditContext&);
LineState left(LineState s, EditContext&);
LineState right(LineState s, EditContext&);
// Words are runs of letters and digits of any script. Word right goes to the next word's first
// character (not past the last word); word left to the first character of the word before.
LineState word_left(LineState s, EditContext&);
LineState word_right(LineState s, EditContext&);
// At the line's end, where the moves have nowhere to go, these take the suggestion: the move
// to the right and the end of line all of it, the word right its next word. Elsewhere, and
// with no suggestion, each is the move it stands for.
LineState right_or_take(LineState s, EditContext& c);
LineState end_or_take(LineState s, EditContext& c);
LineState word_right_or_take(LineState s, EditContext& c);

// ---- deletions; one of more than one character is kept for Ctrl-Y

LineState delete_here(LineState s, EditContext&);
LineState delete_left(LineState s, EditContext&);
LineState delete_to_end(LineState s, EditContext&);
LineState delete_to_start(LineState s, EditContext&);
LineState clear_line(LineState s, EditContext&);
LineState delete_blank_word_left(LineState s, EditContext&);  // back over blanks, then up to a blank
LineState delete_word_left(LineState s, EditContext&);        // back to where word left goes
// To the end of the next word, as readline's kill-word: the separators, then the word; from a
// word's first character after a blank (or at the line's start), the blanks after it as well.
LineState delete_word_right(LineState s, EditContext&);

// ---- kill, yank, modes

LineState yank(LineState s, EditContext&);  // the killed text, inserted or over the line
LineState toggle_insert(LineState s, EditContext&);

// ---- history

LineState history_previous(LineState s, EditContext& c);
LineState history_next(LineState s, EditContext& c);
// The previous entry that begins with the text before the cursor; the cursor stays.
LineState history_prefix_back(LineState s, EditContext& c);
// The last word of the newest entry at the cursor; again with nothing in between: the word of
// the entry before replaces it. Refused past the oldest entry.
LineState insert_last_word(LineState s, EditContext& c);

}  // namespace edits

// A paste's lines: CR LF, CR and LF each end one, a line end at the very end ends the last
// line, NUL bytes are dropped; other control bytes stay characters of the line.
std::vector<std::string> paste_lines(std::string_view text);
