#include "editor/line_editor.h"

#include <algorithm>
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
#include "editor/edits.h"
#include "editor/history.h"
#include "editor/history_search.h"
#include "editor/key_bindings.h"
#include "editor/line_state.h"
#include "editor/line_view.h"
#include "editor/listing.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

class Editor {
public:
    // `queued`: the lines of a paste after the one it put in the editor; each Enter brings the
    // next. `killed`: the text deleted last, kept from line to line for Ctrl-Y.
    Editor(Keyboard& keyboard, AlternateScreen& alternate, std::string& line, const EditorHooks& hooks,
           bool insert_by_default, std::deque<std::string>& queued, std::string& killed,
           HistorySuggester& suggester)
        : keyboard_(keyboard),
          alternate_(alternate),
          line_(line),
          hooks_(hooks),
          insert_by_default_(insert_by_default),
          queued_(queued),
          killed_(killed),
          suggester_(suggester),
          look_(look_settings_from_environment()),
          context_{hooks.history, [this](std::string_view text) { return suggestion(text); }},
          view_(keyboard, hooks.prompt, measure_screen(), hooks.widths) {}

    LineEnd run() {
        if (colour_words_) hooks_.command_words->begin_line();
        if (look_.suggest) {
            const std::vector<std::string>* saved = nullptr;
            try {
                if (hooks_.saved_history_entries) saved = &hooks_.saved_history_entries();
            } catch (const std::bad_alloc&) {
                // The session's lines still suggest.
            }
            suggester_.begin_line(hooks_.history ? &hooks_.history->rows() : nullptr, saved);
        }
        state_.insert = insert_by_default_;
        state_.killed = std::move(killed_);
        const LineEnd end = read_keys();
        killed_ = std::move(state_.killed);
        line_ = std::move(state_.text);
        return end;
    }

private:
    Keyboard& keyboard_;
    AlternateScreen& alternate_;
    std::string& line_;
    const EditorHooks& hooks_;
    const bool insert_by_default_;
    std::deque<std::string>& queued_;
    std::string& killed_;
    HistorySuggester& suggester_;
    const LookSettings look_;
    std::vector<CellStyle> styles_;  // the line's colours as last drawn
    const bool colour_words_ = hooks_.command_words != nullptr &&
                               (look_.colours == Colours::ansi || look_.colours == Colours::console);
    const ClassifyWord classify_{
        [this](std::string_view word, bool alone) { return hooks_.command_words->classify(word, alone); }};
    EditContext context_;
    LineState state_;
    bool done_ = false;
    LineEnd end_ = LineEnd::line;  // set when the shell is to end
    long keys_taken_ = 0;          // keys read so far, to tell a Tab right after a Tab
    long tab_key_ = -2;            // the number of the last Tab
    LineView view_;

    LineEnd read_keys() {
        terminal_paste_marks_on();
        if (!queued_.empty()) {  // the next line of a paste
            state_ = edits::replace_line(std::move(state_), queued_.front());
            queued_.pop_front();
            draw();
        }
        Key key = take_key();
        if (hooks_.history) hooks_.history->rewind_cursor();
        for (;;) {
            if (key.code == KeyCode::Enter && key.mods == Mods::None) {
                to_end();  // the newline that follows must not land inside a wrapped line
                draw_entered();
                break;
            }
            if (key.code == KeyCode::Eof) return LineEnd::end_of_input;  // the terminal hung up
            if (key.code == KeyCode::Paste) {
                paste();
            } else if (key.code == KeyCode::Resize) {
                view_.resize(refresh_screen_size(), state_.text, state_.cursor, look(state_.text, true));
            } else {
                dispatch(key);
            }
            if (end_ != LineEnd::line) return end_;
            if (done_) break;
            // Keys that came in one read are drawn together, with one write once the last of
            // them is in; asking the system for more before every draw would cost each key a call.
            if (!keyboard_.has_buffered_input()) draw();
            key = take_key();
        }
        set_cursor_shape(CursorShape::underline);
        return LineEnd::line;
    }

    // The screen shows the line as it is now. Edits change only the state; this is the one
    // place that draws it.
    void draw() { view_.show(state_.text, state_.cursor, look(state_.text, true)); }
    // The same without a suggestion: the line as it is entered and stays on the screen.
    void draw_entered() { view_.show(state_.text, state_.cursor, look(state_.text, false)); }

    // The suggested rest of `text` ("" for none).
    std::string_view suggestion(std::string_view text) {
        return look_.suggest ? suggester_.suggest(text) : std::string_view();
    }

    // How `text` looks: its colours, and after it the suggestion when `suggest` and the cursor
    // is at its end. Valid until the next call.
    LineLook look(std::string_view text, bool suggest) {
        LineLook l;
        l.colours = look_.colours;
        styles_.clear();
        if (colour_words_) styles_ = highlight_line(text, classify_);
        l.styles = styles_;
        if (suggest && state_.cursor == text.size()) l.suggestion = suggestion(text);
        return l;
    }

    void to_end() { state_.cursor = state_.text.size(); }

    Key take_key() {
        ++keys_taken_;
        return keyboard_.read(true);
    }

    void dispatch(const Key& key) {
        if (cycle_goes_on(key)) return show_offer((cycle_->shown + 1) % cycle_->reply.names->size());
        cycle_.reset();
        const std::optional<KeyAction> action = editor_action(key);
        switch (action ? action->command : EditorCommand::none) {
        case EditorCommand::none: break;
        case EditorCommand::drop_queue: queued_.clear(); break;
        case EditorCommand::end_if_empty:
            if (state_.text.empty()) return end_shell();
            break;
        case EditorCommand::cancel_line: return cancel_line();
        case EditorCommand::clear_screen: return clear_screen();
        case EditorCommand::complete: return complete();
        case EditorCommand::history_popup: return history_popup();
        case EditorCommand::search_history: return search_popup();
        case EditorCommand::end_shell: return end_shell();
        }
        const bool insert = state_.insert;
        state_ = apply_key(std::move(state_), key, context_);
        if (state_.refused) view_.bell();
        // The thin underline for the mode a line starts in, the block for the other one.
        if (state_.insert != insert)
            set_cursor_shape(state_.insert == insert_by_default_ ? CursorShape::underline
                                                                 : CursorShape::block);
    }

    // A paste is text, never keys, and never ends the line: its first line goes in at the
    // cursor, the others wait in queued_. One that does not fit whole is refused whole.
    void paste() {
        cycle_.reset();
        std::string text;
        if (!keyboard_.take_paste(text)) {
            view_.bell();
            return;
        }
        std::vector<std::string> lines = paste_lines(text);
        bool fits = state_.text.size() + lines.front().size() <= kTypedMax;
        for (std::size_t i = 1; i < lines.size(); ++i) fits = fits && lines[i].size() <= kTypedMax;
        if (!fits) {
            view_.bell();
            return;
        }
        queued_.insert(queued_.begin(), std::make_move_iterator(lines.begin() + 1),
                       std::make_move_iterator(lines.end()));
        state_ = edits::insert_text(std::move(state_), lines.front());
    }

    // ---- the commands ----------------------------------------------------------------------

    void cancel_line() {
        queued_.clear();
        to_end();
        LineLook l = look(state_.text, false);
        styles_.resize(state_.text.size() + 2, CellStyle::plain);
        l.styles = styles_;
        view_.show(state_.text + "^C", state_.text.size() + 2, l);
        state_.text.clear();
        state_.cursor = 0;
        done_ = true;
    }

    void clear_screen() {
        v_clear();
        v_gotoxy(0, 0);
        state_.text.clear();
        state_.cursor = 0;
        done_ = true;
    }

    void end_shell() {
        to_end();
        draw_entered();
        // A plain line end, not an echoed character, so the caller's prompt starts a new row.
        if (output_is_tty()) term_write("\n");
        end_ = LineEnd::exit;
    }

    // A window over the line: the line is drawn as it is first (the window gives back the main
    // screen as it was), and afresh after it, since the rows it covered may have been cleared
    // (a terminal without an alternate screen) or the terminal resized under it.
    template <class Open>
    auto under_window(Open&& open) {
        draw();
        auto result = open();
        view_.covered();
        return result;
    }

    void history_popup() {
        if (!hooks_.history || hooks_.history->size() < 2) return;
        if (std::optional<std::string> chosen = under_window([&] {
                return popup_history(keyboard_, alternate_, *hooks_.history, state_.text,
                                     static_cast<int>(state_.cursor), hooks_.widths);
            }))
            state_ = edits::replace_line(std::move(state_), *chosen);
    }

    // Ctrl-R: the search popup, with the text before the cursor as its first filter.
    void search_popup() {
        std::optional<std::string> chosen;
        try {
            const std::vector<std::string> none;
            const std::vector<std::string>& saved =
                hooks_.saved_history_entries ? hooks_.saved_history_entries() : none;
            // The list may have grown or been read anew: the suggestion follows it.
            if (look_.suggest && hooks_.saved_history_entries)
                suggester_.begin_line(hooks_.history ? &hooks_.history->rows() : nullptr, &saved);
            const std::vector<std::string_view> entries =
                search_entries(hooks_.history ? hooks_.history->rows() : none, saved);
            chosen = under_window([&] {
                return search_history(keyboard_, alternate_, entries,
                                      std::string_view(state_.text).substr(0, state_.cursor));
            });
        } catch (const std::bad_alloc&) {
            return;
        }
        if (chosen) state_ = edits::replace_line(std::move(state_), *chosen);
    }

    // ---- completion ------------------------------------------------------------------------

    // The completion works on the line with "~" expanded. When the expansion made the line
    // longer, the home directory goes back to "~" in what it gives (a one-character HOME stays
    // expanded), so that the screen shows the line as it will be kept.
    struct Fold {
        const char* home = nullptr;  // none: nothing to fold back
    };

    // The line a completion placed becomes the editor's.
    void take(const PlacedLine& placed, Fold fold) {
        std::size_t at =
            static_cast<std::size_t>(std::clamp(placed.cursor, 0, static_cast<int>(placed.line.size())));
        std::string text = placed.line;
        if (fold.home != nullptr) {
            text = fold_home(placed.line, fold.home);
            at = fold_home(std::string_view(placed.line).substr(0, at), fold.home).size();
        }
        if (text.size() > kLineMax) text.resize(kLineMax);
        state_.text = std::move(text);
        // Back onto a cluster's first byte.
        state_.cursor = unicode::floor_boundary(state_.text, std::min(at, state_.text.size()));
    }

    // A cycle through the candidates in the line: each Tab shows the next, as long as the line
    // is as the cycle left it; any other key ends the cycle and does what it does.
    struct Cycle {
        CompletionReply reply;
        Fold fold;
        std::size_t shown = 0;  // the candidate in the line
        std::string text;       // the line as the cycle showed it
        std::size_t cursor = 0;
    };
    std::optional<Cycle> cycle_;

    bool cycle_goes_on(const Key& key) const {
        return cycle_ && key == named(KeyCode::Tab) && state_.text == cycle_->text &&
               state_.cursor == cycle_->cursor;
    }
    void show_offer(std::size_t i) {
        Cycle& c = *cycle_;
        c.shown = i;
        take(c.reply.place(i), c.fold);
        c.text = state_.text;
        c.cursor = state_.cursor;
    }

    void complete() {
        const std::string& line = state_.text;
        const char* home = std::getenv("HOME");
        // With an empty HOME there is nothing to expand, and nothing to fold back.
        const bool expand = !(home && !*home);
        std::string scratch = expand ? hooks_.expand_tilde(line) : line;
        const bool grew = scratch.size() > line.size();
        // The cursor moves by what expands before it only: a tilde after it must not shift it.
        const int pos = grew ? static_cast<int>(hooks_.expand_tilde(line.substr(0, state_.cursor)).size())
                             : static_cast<int>(state_.cursor);
        const Fold fold{scratch.size() != line.size() && home && *home ? home : nullptr};
        const bool tab_again = tab_key_ == keys_taken_ - 1;
        tab_key_ = keys_taken_;
        CompletionReply reply = hooks_.complete(std::move(scratch), pos, tab_again);
        if (reply.out_of_memory) {
            end_ = LineEnd::exit;
            return;
        }
        if (reply.bell) view_.bell();
        switch (reply.show) {
        case CompletionReply::Show::line: take(reply.now, fold); break;
        case CompletionReply::Show::listing:
            take(reply.now, fold);
            // The line as it stands, the cursor at its end, so that the listing starts below all
            // of it; no suggestion stays above the listing.
            view_.show(state_.text, state_.text.size(), look(state_.text, false));
            print_listing(keyboard_, *reply.names);
            // The list stands above: the prompt again below it, and the line drawn afresh after it.
            view_.restart(hooks_.reprint_prompt ? hooks_.reprint_prompt() : hooks_.prompt);
            draw();
            break;
        case CompletionReply::Show::cycle:
            cycle_ = Cycle{std::move(reply), fold, 0, {}, 0};
            show_offer(0);
            break;
        case CompletionReply::Show::popup: {
            const int chosen = under_window([&] { return reply.pick(keyboard_, alternate_, hooks_.widths); });
            take(chosen < 0 ? reply.now : reply.place(static_cast<std::size_t>(chosen)), fold);
            break;
        }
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
    Editor editor(keyboard_, alternate_, line, hooks, insert_by_default_, queued_, killed_, suggester_);
    return editor.run();
}
