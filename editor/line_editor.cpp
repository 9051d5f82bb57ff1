#include "editor/line_editor.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <optional>
#include <vector>

#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"
#include "editor/chooser.h"
#include "editor/history.h"
#include "editor/history_search.h"
#include "editor/line_view.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

// What a key does in the line.
enum class EditAction {
    start_of_line,
    end_of_line,
    left,
    right,
    word_left,
    word_right,
    delete_here,
    delete_left,
    delete_to_end,
    delete_to_start,
    delete_or_end_shell,  // Ctrl-D: Delete, or the end of the shell on an empty line
    cancel_line,          // Ctrl-C: "^C" and an empty line
    clear_line,
    clear_screen,
    complete,
    history_previous,
    history_next,
    history_prefix_back,
    history_popup,
    toggle_insert,
    end_shell,
    search_history,          // Ctrl-R
    delete_blank_word_left,  // Ctrl-W
    delete_word_left,        // Alt-Backspace
    delete_word_right,       // Alt-D
    yank,                    // Ctrl-Y
    insert_last_word,        // Alt-.
};

// The editor's keys; Enter, a paste and a resize are the key loop's own. Any other key does
// nothing, unless it is text, which is typed.
constexpr Binding<EditAction> kEditorKeys[] = {
    {ctrl('a'), EditAction::start_of_line},
    {ctrl('b'), EditAction::left},
    {ctrl('c'), EditAction::cancel_line},
    {ctrl('d'), EditAction::delete_or_end_shell},
    {ctrl('e'), EditAction::end_of_line},
    {ctrl('f'), EditAction::right},
    {named(KeyCode::Backspace), EditAction::delete_left},
    {named(KeyCode::Tab), EditAction::complete},
    {ctrl('k'), EditAction::delete_to_end},
    {ctrl('l'), EditAction::clear_screen},
    {ctrl('n'), EditAction::history_next},
    {ctrl('p'), EditAction::history_previous},
    {named(KeyCode::Escape), EditAction::clear_line},
    {alt('f'), EditAction::word_right},
    {named(KeyCode::Right, Mods::Ctrl), EditAction::word_right},
    {alt('b'), EditAction::word_left},
    {named(KeyCode::Left, Mods::Ctrl), EditAction::word_left},
    {alt('h'), EditAction::history_popup},
    {alt('x'), EditAction::end_shell},
    {named(KeyCode::F1), EditAction::history_prefix_back},
    {named(KeyCode::Home), EditAction::start_of_line},
    {named(KeyCode::End), EditAction::end_of_line},
    {named(KeyCode::Up), EditAction::history_previous},
    {named(KeyCode::Down), EditAction::history_next},
    {named(KeyCode::Left), EditAction::left},
    {named(KeyCode::Right), EditAction::right},
    {named(KeyCode::Insert), EditAction::toggle_insert},
    {named(KeyCode::Delete), EditAction::delete_here},
    {named(KeyCode::End, Mods::Ctrl), EditAction::delete_to_end},
    {named(KeyCode::Home, Mods::Ctrl), EditAction::delete_to_start},
    {ctrl('r'), EditAction::search_history},
    {ctrl('u'), EditAction::delete_to_start},
    {ctrl('w'), EditAction::delete_blank_word_left},
    {ctrl('y'), EditAction::yank},
    {named(KeyCode::Backspace, Mods::Alt), EditAction::delete_word_left},
    {alt('d'), EditAction::delete_word_right},
    {alt('.'), EditAction::insert_last_word},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The last blank-delimited word of a line ("" for a line of blanks).
std::string_view last_word(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && is_blank(line[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !is_blank(line[start - 1])) --start;
    return line.substr(start, end - start);
}

// A paste's lines: CR LF, CR and LF each end one (terminals send a pasted line end as CR), a
// line end at the very end ends the last line, NUL bytes are dropped. Other control bytes stay
// characters of the line.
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

int next_unit(std::string_view s, int i) {
    return static_cast<int>(unicode::next_boundary(s, static_cast<std::size_t>(i)));
}
int prev_unit(std::string_view s, int i) {
    return static_cast<int>(unicode::prev_boundary(s, static_cast<std::size_t>(i)));
}
int floor_unit(std::string_view s, int i) {
    return static_cast<int>(unicode::floor_boundary(s, static_cast<std::size_t>(i)));
}
// The boundary at or after byte i: where the cursor goes when an edit left it inside a cluster.
int ceil_unit(std::string_view s, int i) { return floor_unit(s, i) == i ? i : next_unit(s, i); }

class Editor {
public:
    // `queued`: the lines of a paste after the one it put in the editor; each Enter brings the
    // next.
    // `killed`: the text deleted last, kept from line to line for Ctrl-Y.
    Editor(Keyboard& keyboard, std::string& line, const EditorHooks& hooks, bool insert_by_default,
           std::deque<std::string>& queued, std::string& killed)
        : keyboard_(keyboard),
          line_(line),
          hooks_(hooks),
          insert_by_default_(insert_by_default),
          queued_(queued),
          killed_(killed),
          view_(keyboard, hooks.prompt, measure_screen(), hooks.widths) {}

    LineEnd run() {
        line_.clear();
        pos_ = 0;
        insert_ = insert_by_default_;
        done_ = false;
        terminal_paste_marks_on();
        if (!queued_.empty()) {  // the next line of a paste
            line_ = std::move(queued_.front());
            queued_.pop_front();
            pos_ = len();
            draw();
        }
        Key key = take_key();
        if (hooks_.history) hooks_.history->rewind_cursor();
        for (;;) {
            if (key.code == KeyCode::Enter && key.mods == Mods::None) {
                to_end();  // the newline that follows must not land inside a wrapped line
                draw();
                break;
            }
            if (key.code == KeyCode::Eof) return LineEnd::end_of_input;  // the terminal hung up
            if (key.code == KeyCode::Paste) {
                paste();
            } else if (key.code == KeyCode::Resize) {
                view_.resize(refresh_screen_size(), line_, static_cast<std::size_t>(pos_));
            } else {
                dispatch(key);
            }
            if (end_ != LineEnd::line) return end_;
            if (done_) break;
            // Keys that came in one read are drawn together, with one write once the last of
            // them is in; asking the system for more before every draw would cost each key a call.
            if (!pushed_ && !keyboard_.has_buffered_input()) draw();
            key = take_key();
        }
        set_cursor_shape(CursorShape::underline);
        return LineEnd::line;
    }

private:
    Keyboard& keyboard_;
    std::string& line_;
    const EditorHooks& hooks_;
    const bool insert_by_default_;
    std::deque<std::string>& queued_;
    std::string& killed_;
    int pos_ = 0;
    bool insert_ = true;
    bool done_ = false;
    LineEnd end_ = LineEnd::line;  // set when the shell is to end
    std::optional<Key> pushed_;    // the key that ended a completion cycle, handled as typed
    long keys_taken_ = 0;          // keys read so far, to tell a Tab right after a Tab
    long tab_key_ = -2;            // the number of the last Tab
    // What the last Alt-. did, so that pressing it again replaces its word with an older one.
    struct LastWord {
        int back = 0;  // entries back from the newest; 0: no Alt-. on this line yet
        std::string before, after;
        int before_pos = 0, after_pos = 0;
    } last_word_;
    LineView view_;

    int len() const { return static_cast<int>(line_.size()); }
    std::string_view part(int from, int to) const {
        return std::string_view(line_).substr(static_cast<std::size_t>(from),
                                              static_cast<std::size_t>(to - from));
    }

    // The screen shows the line as it is now. Edits change only line_ and pos_; this is the
    // one place that draws them.
    void draw() { view_.show(line_, static_cast<std::size_t>(pos_)); }

    Key take_key() {
        ++keys_taken_;
        if (pushed_) {
            const Key k = *pushed_;
            pushed_.reset();
            return k;
        }
        return keyboard_.read(true);
    }

    void dispatch(const Key& key) {
        if (const std::optional<EditAction> action = bound(kEditorKeys, key))
            act(*action);
        else if (is_text(key))
            type_text(key_text(key));
    }

    // ---- text -----------------------------------------------------------------------------

    // `ch`: one character's bytes (or one byte that is not UTF-8).
    void type_text(const std::string& ch) {
        const int n = static_cast<int>(ch.size());
        if (!insert_ && pos_ < len()) {
            const int e = next_unit(line_, pos_);
            // Overwriting never lengthens a full line; a recalled one of 1024 may still be edited.
            const int grown = len() - (e - pos_) + n;
            if (grown > static_cast<int>(kTypedMax) && grown > len()) {
                view_.bell();
                return;
            }
            line_.replace(static_cast<std::size_t>(pos_), static_cast<std::size_t>(e - pos_), ch);
            pos_ = ceil_unit(line_, pos_ + n);
            return;
        }
        if (len() + n > static_cast<int>(kTypedMax)) {
            view_.bell();
            return;
        }
        // What was typed may join the cluster before it (a combining mark, a modifier, a
        // joiner): the cursor goes behind the cluster it ends up in.
        line_.insert(static_cast<std::size_t>(pos_), ch);
        pos_ = ceil_unit(line_, pos_ + n);
    }

    // A paste is text, never keys, and never ends the line: its first line goes in at the
    // cursor, the others wait in queued_. One that does not fit whole is refused whole.
    void paste() {
        std::string text;
        if (!keyboard_.take_paste(text)) {
            view_.bell();
            return;
        }
        std::vector<std::string> lines = paste_lines(text);
        bool fits = len() + lines.front().size() <= kTypedMax;
        for (std::size_t i = 1; i < lines.size(); ++i) fits = fits && lines[i].size() <= kTypedMax;
        if (!fits) {
            view_.bell();
            return;
        }
        queued_.insert(queued_.begin(), std::make_move_iterator(lines.begin() + 1),
                       std::make_move_iterator(lines.end()));
        if (lines.front().empty()) return;
        line_.insert(static_cast<std::size_t>(pos_), lines.front());
        pos_ = ceil_unit(line_, pos_ + static_cast<int>(lines.front().size()));
    }

    // Replaces the whole line (a history entry, a chosen item), cursor at its end.
    void replace_line(const std::string& text) {
        line_ = text;
        if (len() > static_cast<int>(kLineMax))
            line_.resize(static_cast<std::size_t>(floor_unit(text, static_cast<int>(kLineMax))));
        pos_ = len();
    }

    // ---- moves and deletions ---------------------------------------------------------------

    void to_start() { pos_ = 0; }
    void to_end() { pos_ = len(); }
    void left() {
        if (pos_ > 0) pos_ = prev_unit(line_, pos_);
    }
    void right() {
        if (pos_ < len()) pos_ = next_unit(line_, pos_);
    }
    // Words are runs of letters and digits of any script, taken a cluster at a time.
    bool word_at(int i) const { return unicode::is_word_cluster(line_, static_cast<std::size_t>(i)); }
    void word_right() {
        bool in_word = pos_ < len() && word_at(pos_);
        for (int i = pos_ < len() ? next_unit(line_, pos_) : len(); i < len(); i = next_unit(line_, i)) {
            const bool w = word_at(i);
            if (w && !in_word) {
                pos_ = i;
                return;
            }
            in_word = w;
        }
    }
    void word_left() {
        int i = pos_;
        while (i > 0 && !word_at(prev_unit(line_, i))) i = prev_unit(line_, i);
        if (i == 0) return;
        while (i > 0 && word_at(prev_unit(line_, i))) i = prev_unit(line_, i);
        pos_ = i;
    }
    void delete_here() {
        if (pos_ >= len()) return;
        line_.erase(static_cast<std::size_t>(pos_), static_cast<std::size_t>(next_unit(line_, pos_) - pos_));
    }
    void delete_left() {
        if (pos_ == 0) return;
        const int b = prev_unit(line_, pos_);
        line_.erase(static_cast<std::size_t>(b), static_cast<std::size_t>(pos_ - b));
        pos_ = b;
    }
    void delete_to_end() {
        keep_deleted(part(pos_, len()));
        line_.resize(static_cast<std::size_t>(pos_));
    }
    void delete_to_start() {
        if (pos_ == 0) return;
        keep_deleted(part(0, pos_));
        line_.erase(0, static_cast<std::size_t>(pos_));
        pos_ = 0;
    }
    void clear_line() {
        line_.clear();
        pos_ = 0;
    }

    // Deletes the text from `from` to `to`, which hold the cursor between them.
    void delete_range(int from, int to) {
        if (from == to) return;
        keep_deleted(part(from, to));
        line_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
        pos_ = from;
    }
    // Ctrl-W: back over blanks, then over everything else up to a blank.
    void delete_blank_word_left() {
        int i = pos_;
        while (i > 0 && is_blank(line_[static_cast<std::size_t>(i - 1)])) --i;
        while (i > 0 && !is_blank(line_[static_cast<std::size_t>(i - 1)])) --i;
        delete_range(i, pos_);
    }
    // Alt-Backspace: back to where word left goes.
    void delete_word_left() {
        const int to = pos_;
        word_left();
        delete_range(pos_, to);
    }
    // Alt-D: over the separators after the cursor and the word after them; nothing when no
    // word follows.
    void delete_word_right() {
        int i = pos_;
        while (i < len() && !word_at(i)) i = next_unit(line_, i);
        if (i == len()) return;
        while (i < len() && word_at(i)) i = next_unit(line_, i);
        delete_range(pos_, i);
    }

    // ---- kill and yank ---------------------------------------------------------------------

    // A deletion of more than one character is kept for Ctrl-Y; a single one is not.
    void keep_deleted(std::string_view text) {
        if (!text.empty() && next_unit(text, 0) < static_cast<int>(text.size())) killed_ = text;
    }

    // Puts `text` in at the cursor as typing it would: inserted, or over as many characters in
    // overwrite mode. A text that would make the line too long is refused whole with the bell.
    bool put_text(std::string_view text) {
        const int n = static_cast<int>(text.size());
        int e = pos_;
        if (!insert_)
            for (int i = 0; i < n && e < len(); i = next_unit(text, i)) e = next_unit(line_, e);
        const int grown = len() - (e - pos_) + n;
        if (grown > static_cast<int>(kTypedMax) && grown > len()) {
            view_.bell();
            return false;
        }
        if (n == 0) return true;
        line_.replace(static_cast<std::size_t>(pos_), static_cast<std::size_t>(e - pos_), text);
        pos_ += n;
        return true;
    }

    void yank() {
        if (!killed_.empty()) put_text(killed_);
    }

    // Alt-.: the last word of the newest history entry at the cursor; pressed again with
    // nothing done in between, the word of the entry before replaces it.
    void insert_last_word() {
        if (!hooks_.history || hooks_.history->empty()) return;
        const History& h = *hooks_.history;
        const bool again = last_word_.back > 0 && pos_ == last_word_.after_pos && line_ == last_word_.after;
        const int back = again ? last_word_.back + 1 : 1;
        if (back > h.size()) {
            view_.bell();
            return;
        }
        const std::string word(last_word(h[h.size() - back]));
        if (!again) {
            last_word_.before = line_;
            last_word_.before_pos = pos_;
        } else {
            // Back to the line as it was before the first Alt-.: the older word goes in there.
            line_ = last_word_.before;
            pos_ = last_word_.before_pos;
        }
        last_word_.back = back;
        if (!put_text(word) && again) {  // refused: the line stays as it was
            line_ = last_word_.after;
            pos_ = last_word_.after_pos;
            return;
        }
        last_word_.after = line_;
        last_word_.after_pos = pos_;
    }

    // ---- history ---------------------------------------------------------------------------

    void step_history(bool back, bool prefix) {
        if (!hooks_.history || hooks_.history->empty()) return;
        const int keep = pos_;
        std::string entry = line_;
        if (back)
            hooks_.history->step_back(entry, pos_, len(), prefix);
        else
            hooks_.history->step_forward(entry, pos_, len(), prefix);
        replace_line(entry);
        // The search goes on from the same prefix: the cursor returns to its place.
        if (prefix) pos_ = keep < len() ? floor_unit(line_, keep) : len();
    }
    void history_popup() {
        if (!hooks_.history || hooks_.history->size() < 2) return;
        draw();  // the window gives back the main screen as it was: the line as it is
        if (std::optional<std::string> chosen =
                popup_history(keyboard_, *hooks_.history, line_, pos_, hooks_.widths))
            replace_line(*chosen);
    }

    // Ctrl-R: the search popup, with the text before the cursor as its first filter.
    void search_popup() {
        draw();  // the popup gives back the main screen as it was: the line as it is
        std::optional<std::string> chosen;
        try {
            std::vector<std::string> saved;
            if (hooks_.saved_history_entries) saved = hooks_.saved_history_entries();
            const std::vector<std::string> none;
            const std::vector<std::string_view> entries =
                search_entries(hooks_.history ? hooks_.history->rows() : none, saved);
            chosen = search_history(keyboard_, entries, part(0, pos_));
        } catch (const std::bad_alloc&) {
            return;
        }
        if (chosen) replace_line(*chosen);
    }

    // ---- completion ------------------------------------------------------------------------

    void complete() {
        const char* home = std::getenv("HOME");
        // With an empty HOME there is nothing to expand, and nothing to fold back.
        const bool expand = !(home && !*home);
        std::string scratch = expand ? hooks_.expand_tilde(line_) : line_;
        const int growth = static_cast<int>(scratch.size()) - len();
        // The cursor moves by what expands before it only: a tilde after it must not shift it.
        int pos = growth > 0 ? static_cast<int>(hooks_.expand_tilde(part(0, pos_)).size()) : pos_;
        // The home directory goes back to "~" only when the expansion made the line longer (a
        // one-character HOME stays expanded). The screen shows the line as it will be kept:
        // with the fold, the expanded text never appears.
        const bool fold = growth != 0 && home && *home;
        const auto show = [&](const std::string& text, int cursor) {
            const std::size_t at =
                static_cast<std::size_t>(std::clamp(cursor, 0, static_cast<int>(text.size())));
            if (fold)
                view_.show(fold_home(text, home), fold_home(text.substr(0, at), home).size());
            else
                view_.show(text, at);
        };
        show(scratch, pos);
        const bool tab_again = tab_key_ == keys_taken_ - 1;
        tab_key_ = keys_taken_;
        Completion done = hooks_.complete(std::move(scratch), pos, show, hooks_.widths, tab_again);
        scratch = std::move(done.line);
        pos = done.cursor;
        if (done.out_of_memory) {
            end_ = LineEnd::exit;
            return;
        }
        if (done.unconsumed_key) pushed_ = *done.unconsumed_key;
        if (fold) {
            pos = pos < 0 ? 0
                          : (pos > static_cast<int>(scratch.size()) ? static_cast<int>(scratch.size()) : pos);
            line_ = fold_home(scratch, home);
            pos = static_cast<int>(fold_home(scratch.substr(0, static_cast<std::size_t>(pos)), home).size());
        } else {
            line_ = scratch;
        }
        if (len() > static_cast<int>(kLineMax)) line_.resize(kLineMax);
        pos = pos < 0 ? 0 : (pos > len() ? len() : pos);
        // Back onto a cluster's first byte.
        pos_ = floor_unit(line_, pos);
        if (done.relisted) {
            // The list stands above: the prompt again below it, and the line drawn afresh after it.
            view_.restart(hooks_.reprint_prompt ? hooks_.reprint_prompt() : hooks_.prompt);
            draw();
        }
    }

    // ---- keys ------------------------------------------------------------------------

    void end_shell() {
        to_end();
        draw();
        // A plain line end, not an echoed character, so the caller's prompt starts a new row.
        if (output_is_tty()) term_write("\n");
        end_ = LineEnd::exit;
    }

    void toggle_insert() {
        insert_ = !insert_;
        // The thin underline for the mode a line starts in, the block for the other one.
        set_cursor_shape(insert_ == insert_by_default_ ? CursorShape::underline : CursorShape::block);
    }

    void act(EditAction action) {
        switch (action) {
        case EditAction::start_of_line: to_start(); break;
        case EditAction::end_of_line: to_end(); break;
        case EditAction::left: left(); break;
        case EditAction::right: right(); break;
        case EditAction::word_left: word_left(); break;
        case EditAction::word_right: word_right(); break;
        case EditAction::delete_here: delete_here(); break;
        case EditAction::delete_left: delete_left(); break;
        case EditAction::delete_to_end: delete_to_end(); break;
        case EditAction::delete_to_start: delete_to_start(); break;
        case EditAction::delete_or_end_shell:
            if (line_.empty())
                end_shell();
            else
                delete_here();
            break;
        case EditAction::cancel_line:
            queued_.clear();
            to_end();
            view_.show(line_ + "^C", line_.size() + 2);
            line_.clear();
            pos_ = 0;
            done_ = true;
            break;
        case EditAction::clear_line:
            queued_.clear();
            clear_line();
            break;
        case EditAction::clear_screen:
            v_clear();
            v_gotoxy(0, 0);
            line_.clear();
            pos_ = 0;
            done_ = true;
            break;
        case EditAction::complete: complete(); break;
        case EditAction::history_previous: step_history(true, false); break;
        case EditAction::history_next: step_history(false, false); break;
        case EditAction::history_prefix_back: step_history(true, true); break;
        case EditAction::history_popup: history_popup(); break;
        case EditAction::toggle_insert: toggle_insert(); break;
        case EditAction::end_shell: end_shell(); break;
        case EditAction::search_history: search_popup(); break;
        case EditAction::delete_blank_word_left: delete_blank_word_left(); break;
        case EditAction::delete_word_left: delete_word_left(); break;
        case EditAction::delete_word_right: delete_word_right(); break;
        case EditAction::yank: yank(); break;
        case EditAction::insert_last_word: insert_last_word(); break;
        }
    }
};

}  // namespace

LineEnd LineEditor::read_command_line(std::string& line, const EditorHooks& hooks) {
    if (!terminal_is_tty()) {
        // Not a terminal: the input is text. The line is echoed so that the output reads as a
        // transcript; a line over the limit is not run at all, rather than run shortened.
        const TextLine got = keyboard_.read_text_line(line);
        if (got == TextLine::kEnd) return LineEnd::end_of_input;
        if (got == TextLine::kOverlong) {
            std::fflush(stdout);
            std::fprintf(stderr, "line longer than %zu characters: not run\n", kTypedMax);
            return LineEnd::line;
        }
        term_write(shown_text(line));
        return LineEnd::line;
    }
    Editor editor(keyboard_, line, hooks, insert_by_default_, queued_, killed_);
    return editor.run();
}
