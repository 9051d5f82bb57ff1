#include "editor/line_editor.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

#include "editor/chooser.h"
#include "editor/history.h"
#include "editor/line_view.h"
#include "base/unicode.h"
#include "base/globals.h"
#include "base/util.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

// Key codes.
constexpr int kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6;
constexpr int kBackspace = 8, kTab = 9, kCtrlK = 11, kCtrlL = 12, kEnter = 13, kCtrlN = 14;
constexpr int kCtrlP = 16, kEscape = 27;
// Scan codes after the 0 of an extended key.
constexpr int kAltF = 33, kAltH = 35, kAltX = 45, kAltB = 48, kF1 = 59, kHome = 71, kUp = 72;
constexpr int kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kInsert = 82, kDelete = 83;
constexpr int kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlHome = 119;


constexpr int kNoKey = -1000;   // no key read ahead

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

// Bytes of the UTF-8 sequence a lead byte starts; 1 for a byte that starts none.
int utf8_length(int lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

int next_unit(std::string_view s, int i) { return static_cast<int>(unicode::next_boundary(s, static_cast<std::size_t>(i))); }
int prev_unit(std::string_view s, int i) { return static_cast<int>(unicode::prev_boundary(s, static_cast<std::size_t>(i))); }
int floor_unit(std::string_view s, int i) { return static_cast<int>(unicode::floor_boundary(s, static_cast<std::size_t>(i))); }
// The boundary at or after byte i: where the cursor goes when an edit left it inside a cluster.
int ceil_unit(std::string_view s, int i) { return floor_unit(s, i) == i ? i : next_unit(s, i); }

class Editor {
public:
    // `queued`: the lines of a paste after the one it put in the editor; each Enter brings the
    // next.
    Editor(std::string& line, const EditorHooks& hooks, bool insert_by_default, std::deque<std::string>& queued)
        : line_(line),
          hooks_(hooks),
          insert_by_default_(insert_by_default),
          queued_(queued),
          view_(hooks.prompt.last_row, hooks.prompt.last_row_columns, measure_screen(), hooks.widths) {}

    LineEnd run() {
        line_.clear();
        pos_ = 0;
        insert_ = insert_by_default_;
        done_ = false;
        terminal_paste_marks_on();
        if (!queued_.empty()) {   // the next line of a paste
            line_ = std::move(queued_.front());
            queued_.pop_front();
            pos_ = len();
            draw();
        }
        int key = take_key();
        if (hooks_.history) hooks_.history->rewind_cursor();
        for (;;) {
            if (key == kEnter) {
                to_end();   // the newline that follows must not land inside a wrapped line
                draw();
                break;
            }
            if (key == kKeyEof) return LineEnd::end_of_input;   // the terminal hung up
            if (key == kKeyPaste) {
                paste();
            } else if (key == kKeyResize) {
                view_.resize(refresh_screen_size(), line_, static_cast<std::size_t>(pos_));
            } else {
                dispatch(key);
            }
            if (end_ != LineEnd::line) return end_;
            if (done_) break;
            // Keys read together are drawn together: one write once the last of them is in.
            if (pushed_ == kNoKey && !kbd_has_input()) draw();
            key = take_key();
        }
        set_cursor_shape(CursorShape::underline);
        return LineEnd::line;
    }

private:
    std::string& line_;
    const EditorHooks& hooks_;
    const bool insert_by_default_;
    std::deque<std::string>& queued_;
    int pos_ = 0;
    bool insert_ = true;
    bool done_ = false;
    LineEnd end_ = LineEnd::line;   // set when the shell is to end
    int pushed_ = kNoKey;   // a key read ahead while a character's bytes were gathered
    ListKeyDecoder keys_;
    LineView view_;

    int len() const { return static_cast<int>(line_.size()); }
    std::string_view part(int from, int to) const {
        return std::string_view(line_).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }

    // The screen shows the line as it is now. Edits change only line_ and pos_; this is the
    // one place that draws them.
    void draw() { view_.show(line_, static_cast<std::size_t>(pos_)); }

    int take_key() {
        if (pushed_ != kNoKey) {
            const int k = pushed_;
            pushed_ = kNoKey;
            return k;
        }
        return read_kbd(true);
    }

    // An extended key whose scan code is below 32 (Shift-Tab, Alt-Q...) has no binding.
    void dispatch(int key) {
        const ListKey k = keys_.decode(key);
        switch (k.kind) {
            case ListKey::Kind::scan: extended(k.code); break;
            case ListKey::Kind::text: type_text(k.code); break;
            case ListKey::Kind::control: control(k.code); break;
            case ListKey::Kind::none: break;
        }
    }

    // ---- text -----------------------------------------------------------------------------

    void type_text(int first) {
        std::string ch(1, static_cast<char>(first));
        // A UTF-8 character arrives byte by byte; it is typed as one.
        for (int n = utf8_length(first); static_cast<int>(ch.size()) < n;) {
            const int k = take_key();
            if (k < 0x80 || k > 0xBF) {
                pushed_ = k;
                break;
            }
            ch.push_back(static_cast<char>(k));
        }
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
        if (!kbd_take_paste(text)) {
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
        if (len() > static_cast<int>(kLineMax)) line_.resize(static_cast<std::size_t>(floor_unit(text, static_cast<int>(kLineMax))));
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
    void delete_to_end() { line_.resize(static_cast<std::size_t>(pos_)); }
    void delete_to_start() {
        line_.erase(0, static_cast<std::size_t>(pos_));
        pos_ = 0;
    }
    void clear_line() {
        line_.clear();
        pos_ = 0;
    }

    // ---- history ---------------------------------------------------------------------------

    void step_history(bool back, bool prefix) {
        if (!hooks_.history || hooks_.history->empty()) return;
        const int keep = pos_;
        std::string entry = line_;
        if (back) hooks_.history->step_back(entry, pos_, len(), prefix);
        else hooks_.history->step_forward(entry, pos_, len(), prefix);
        replace_line(entry);
        // The search goes on from the same prefix: the cursor returns to its place.
        if (prefix) pos_ = keep < len() ? floor_unit(line_, keep) : len();
    }
    void history_popup() {
        if (!hooks_.history || hooks_.history->size() < 2) return;
        draw();   // the window gives back the main screen as it was: the line as it is
        if (std::optional<std::string> chosen = popup_history(*hooks_.history, line_, pos_, hooks_.widths))
            replace_line(*chosen);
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
            const std::size_t at = static_cast<std::size_t>(std::clamp(cursor, 0, static_cast<int>(text.size())));
            if (fold) view_.show(fold_home(text, home), fold_home(text.substr(0, at), home).size());
            else view_.show(text, at);
        };
        show(scratch, pos);
        Completion done = hooks_.complete(std::move(scratch), pos, show, hooks_.widths);
        scratch = std::move(done.line);
        pos = done.cursor;
        if (done.out_of_memory) {
            end_ = LineEnd::exit;
            return;
        }
        if (done.unconsumed_key) pushed_ = *done.unconsumed_key;
        if (fold) {
            pos = pos < 0 ? 0 : (pos > static_cast<int>(scratch.size()) ? static_cast<int>(scratch.size()) : pos);
            line_ = fold_home(scratch, home);
            pos = static_cast<int>(fold_home(scratch.substr(0, static_cast<std::size_t>(pos)), home).size());
        } else {
            line_ = scratch;
        }
        if (len() > static_cast<int>(kLineMax)) line_.resize(kLineMax);
        pos = pos < 0 ? 0 : (pos > len() ? len() : pos);
        // Back onto a cluster's first byte.
        pos_ = floor_unit(line_, pos);
    }

    // ---- key tables ------------------------------------------------------------------------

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

    void control(int key) {
        switch (key) {
            case kCtrlA: to_start(); break;
            case kCtrlB: left(); break;
            case kCtrlC:
                queued_.clear();
                to_end();
                view_.show(line_ + "^C", line_.size() + 2);
                line_.clear();
                pos_ = 0;
                done_ = true;
                break;
            case kCtrlD:
                if (line_.empty()) end_shell();
                else delete_here();
                break;
            case kCtrlE: to_end(); break;
            case kCtrlF: right(); break;
            case kBackspace: delete_left(); break;
            case kTab: complete(); break;
            case kCtrlK: delete_to_end(); break;
            case kCtrlL:
                v_clear();
                v_gotoxy(0, 0);
                line_.clear();
                pos_ = 0;
                done_ = true;
                break;
            case kCtrlN: step_history(false, false); break;
            case kCtrlP: step_history(true, false); break;
            case kEscape:
                queued_.clear();
                clear_line();
                break;
            default: break;   // 7, 10, 15, 17-26, 28-31
        }
    }

    void extended(int scan) {
        switch (scan) {
            case kAltF: case kCtrlRight: word_right(); break;
            case kAltB: case kCtrlLeft: word_left(); break;
            case kAltH: history_popup(); break;
            case kAltX: end_shell(); break;
            case kF1: step_history(true, true); break;
            case kHome: to_start(); break;
            case kEnd: to_end(); break;
            case kUp: step_history(true, false); break;
            case kDown: step_history(false, false); break;
            case kLeft: left(); break;
            case kRight: right(); break;
            case kInsert: toggle_insert(); break;
            case kDelete: delete_here(); break;
            case kCtrlEnd: delete_to_end(); break;
            case kCtrlHome: delete_to_start(); break;
            default: break;
        }
    }
};

}  // namespace

LineEnd LineEditor::read_command_line(std::string& line, const EditorHooks& hooks) {
    if (!terminal_is_tty()) {
        // Not a terminal: the input is text. The line is echoed so that the output reads as a
        // transcript; a line over the limit is not run at all, rather than run shortened.
        const TextLine got = kbd_read_text_line(line);
        if (got == TextLine::kEnd) return LineEnd::end_of_input;
        if (got == TextLine::kOverlong) {
            std::fflush(stdout);
            std::fprintf(stderr, "line longer than %zu characters: not run\n", kTypedMax);
            return LineEnd::line;
        }
        term_write(shown_text(line));
        return LineEnd::line;
    }
    Editor editor(line, hooks, insert_by_default_, queued_);
    return editor.run();
}
