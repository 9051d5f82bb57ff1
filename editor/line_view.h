// The edited line on the terminal. The view keeps the frame it last drew; showing a new state
// of the line renders it (editor/render.h) and writes only what differs, in one buffered
// write. Everything the editor puts on the screen while a line is edited goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "editor/line_editor.h"
#include "editor/render.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/term_widths.h"

class LineView {
public:
    // The prompt has just been printed and the cursor stands right after it: `prompt_row` is
    // its last row and `prompt_width` that row's columns on an endless row. `widths` (none: the
    // table's) measures clusters of classes the terminal has not drawn yet, with the terminal's
    // replies read from `keyboard`; both must outlive the view.
    LineView(Keyboard& keyboard, const PromptPlace& prompt, ScreenSize size, TerminalWidths* widths);

    // The screen shows `line` with the cursor at byte `cursor`, looking as `look` says.
    void show(std::string_view line, std::size_t cursor, const LineLook& look = {});
    // The terminal is now `size`; it may have reflowed what it showed. Shows `line` again.
    void resize(ScreenSize size, std::string_view line, std::size_t cursor, const LineLook& look = {});
    // A prompt has just been printed again (below a listing), the cursor right after it: what
    // was shown before is no longer the view's, and the next show draws the line afresh.
    void restart(const PromptPlace& prompt);
    // A window was drawn over the line and has closed, the cursor back where the line left it:
    // the rows it covered may have been cleared, or the terminal resized under it, so the next
    // show draws the prompt's last row and the line afresh, at the screen's size then.
    void covered() { covered_ = true; }
    void bell();  // a refused key

    const Frame& frame() const { return shown_; }

private:
    Frame render_line(std::string_view line, std::size_t cursor, const LineLook& look = {}) const;
    // Where the line `line` begins to differ from what shown_ was rendered for, when shown_ can
    // be laid out again from there (render_from); npos when it must be rendered whole.
    std::size_t unchanged_prefix(std::string_view line, std::size_t cursor, const LineLook& look) const;
    // shown_ is now `frame`, rendered for `line` with the cursor at byte `cursor`.
    void keep(Frame frame, std::string_view line, std::size_t cursor, const LineLook& look);
    void note_shown(std::string_view line, std::size_t cursor, const LineLook& look);
    void show_plain(std::string_view line, std::size_t cursor);
    // Draws the prompt's last row and the line from scratch, `up` rows above the cursor.
    void draw_afresh(Frame next, int up);
    const unicode::WidthOverrides* overrides() const { return widths_ ? widths_->overrides() : nullptr; }

    Keyboard& keyboard_;
    std::string prompt_;
    int prompt_width_;
    int cols_;
    int rows_;
    TerminalWidths* widths_;
    Frame shown_;  // what the terminal shows of the prompt's last row and the line
    // What shown_ was rendered for, so that a key that changes only what follows the cursor
    // lays out and compares only that; known_ is false when shown_ is no plain render of them.
    bool known_ = false;
    std::string shown_line_;
    std::vector<CellStyle> shown_styles_;
    std::size_t shown_cursor_ = 0;
    std::size_t shown_overrides_ = 0;  // widths measured when it was rendered
    // Without cursor addressing the row is drawn again whole, with CR and blanks only; the
    // columns it took last, so that blanks can rub out what is no longer there.
    bool plain_;
    int plain_width_ = 0;
    bool covered_ = false;  // a window closed over the line since it was last drawn
};

// The text as the line shows it (controls as ^X, bad bytes as U+FFFD), for output that is
// not a terminal.
std::string shown_text(std::string_view line);
