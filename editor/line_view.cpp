#include "editor/line_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/unicode.h"
#include "terminal/terminal.h"
#include "terminal/window.h"

namespace {

// One past the last column of a row that shows something.
int drawn_end(const std::vector<FrameCell>& row) {
    int e = static_cast<int>(row.size());
    while (e > 0 && !row[static_cast<std::size_t>(e - 1)].prompt &&
           row[static_cast<std::size_t>(e - 1)].text.empty() &&
           !row[static_cast<std::size_t>(e - 1)].continuation)
        --e;
    return e;
}

// How long a resize waits for the terminal to say where the cursor went.
constexpr int kResizeReportTimeoutMs = 100;

bool all_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

LineView::LineView(Keyboard& keyboard, const PromptPlace& prompt, ScreenSize size, TerminalWidths* widths)
    : keyboard_(keyboard),
      prompt_(prompt.last_row),
      prompt_width_(std::max(prompt.last_row_columns, 0)),
      cols_(std::max(size.cols, 1)),
      rows_(std::max(size.rows, 1)),
      widths_(widths),
      shown_(render_line("", 0)),
      plain_(!screen_addressable()),
      plain_width_(prompt_width_) {}

Frame LineView::render_line(std::string_view line, std::size_t cursor, const LineLook& look) const {
    return render(PromptRow{prompt_, prompt_width_}, line, cursor, cols_, rows_, overrides(), look);
}

std::size_t LineView::unchanged_prefix(std::string_view line, std::size_t cursor,
                                       const LineLook& look) const {
    constexpr std::size_t kNone = std::string_view::npos;
    const std::size_t from = shown_cursor_;
    if (!known_ || shown_.cols != cols_ || shown_.screen_rows != rows_ || shown_.prompt != prompt_ ||
        shown_.colours != look.colours || cursor < from || line.size() < from)
        return kNone;
    if ((overrides() ? overrides()->size() : 0) != shown_overrides_) return kNone;
    const std::string_view was(shown_line_);
    if (line.substr(0, from) != was.substr(0, from)) return kNone;
    // The styles of the unchanged part as they were; a line drawn plainly stays plain.
    const bool styled = look.styles.size() == line.size() && !line.empty();
    const bool was_styled = shown_styles_.size() == was.size() && !was.empty();
    if (styled != was_styled && from > 0) return kNone;
    if (styled && from > 0 &&
        std::memcmp(shown_styles_.data(), look.styles.data(), from * sizeof(CellStyle)) != 0)
        return kNone;
    // What followed the cursor was ASCII (or nothing): the cursor's cell is where that byte's was.
    if (from < was.size() && (was[from] < 0x20 || was[from] >= 0x7F)) return kNone;
    return from;
}

void LineView::note_shown(std::string_view line, std::size_t cursor, const LineLook& look) {
    known_ = true;
    shown_line_.assign(line);
    if (look.styles.size() == line.size())
        shown_styles_.assign(look.styles.begin(), look.styles.end());
    else
        shown_styles_.clear();
    shown_cursor_ = std::min(cursor, line.size());
    shown_overrides_ = overrides() ? overrides()->size() : 0;
}

void LineView::keep(Frame frame, std::string_view line, std::size_t cursor, const LineLook& look) {
    shown_ = std::move(frame);
    note_shown(line, cursor, look);
}

void LineView::show_plain(std::string_view line, std::size_t cursor) {
    const PlainRow row = render_plain(prompt_width_, line, cursor, cols_, overrides());
    std::string out = "\r" + prompt_ + row.shown;
    const int width = prompt_width_ + row.width;
    if (plain_width_ > width) out.append(static_cast<std::size_t>(plain_width_ - width), ' ');
    out += "\r" + prompt_ + row.before_cursor;
    term_write(out);
    plain_width_ = width;
}

void LineView::show(std::string_view line, std::size_t cursor, const LineLook& look) {
    if (plain_) {
        show_plain(line, cursor);
        return;
    }
    // A cluster of a class the terminal has not drawn yet is measured where the cursor stands:
    // that blanks the row from the cursor on, which the frame must then know.
    if (widths_ && !all_ascii(line) && widths_->measure_here(keyboard_, line)) {
        const auto r = static_cast<std::size_t>(shown_.cursor_row);
        if (r < shown_.rows.size() && shown_.rows[r].size() > static_cast<std::size_t>(shown_.cursor_col))
            shown_.rows[r].resize(static_cast<std::size_t>(shown_.cursor_col));
        known_ = false;
    }
    if (!covered_) {
        // A key that changed nothing before the cursor (a letter typed at the line's end, say):
        // only the rows from the cursor's on are laid out and compared again.
        if (const std::size_t from = unchanged_prefix(line, cursor, look); from != std::string_view::npos) {
            if (const std::optional<std::string> bytes =
                    redraw_from(shown_, line, from, cursor, overrides(), look)) {
                term_write(*bytes);
                note_shown(line, cursor, look);
                return;
            }
        }
    }
    Frame next = render_line(line, cursor, look);
    if (covered_) {
        covered_ = false;
        const int up = prompt_width_ / cols_ + shown_.cursor_row;
        const ScreenSize size = measure_screen();  // a resize while the window was open went to it
        cols_ = std::max(size.cols, 1);
        rows_ = std::max(size.rows, 1);
        draw_afresh(render_line(line, cursor, look), up);
        note_shown(line, cursor, look);
        return;
    }
    term_write(diff(shown_, next));
    keep(std::move(next), line, cursor, look);
}

void LineView::draw_afresh(Frame next, int up) {
    // (Up stops at the screen's first row: a prompt pushed above it is drawn there.)
    v_cursor_up(up);
    term_write("\r");
    v_clear_to_end();
    term_write(prompt_);
    if (prompt_width_ > 0 && prompt_width_ % cols_ == 0) term_write(" \b");  // out of the pending wrap
    shown_ = render_line("", 0);
    term_write(diff(shown_, next));
    shown_ = std::move(next);
}

void LineView::resize(ScreenSize size, std::string_view line, std::size_t cursor, const LineLook& look) {
    const int cols = std::max(size.cols, 1);
    const int old_cols = cols_;
    cols_ = cols;
    rows_ = std::max(size.rows, 1);
    if (cols == old_cols || plain_) {
        show(line, cursor, look);
        return;
    }
    const int start = shown_.start_col;
    const int width = unicode::text_width(line, overrides());
    Frame next = render_line(line, cursor, look);
    // A suggestion after the line counts: a terminal that reflows would wrap it too.
    const int drawn = shown_.rows.size() == 1 ? drawn_end(shown_.rows[0]) : 0;
    const int end = std::max(start + width, drawn);
    if (end < old_cols && end < cols) {
        // A line on one row stays where it is at either width; what the new width shows
        // differently (a suggestion cut elsewhere) is drawn over it.
        Frame was = shown_;
        was.cols = next.cols;
        was.screen_rows = next.screen_rows;
        term_write(diff(was, next));
        keep(std::move(next), line, cursor, look);
        return;
    }
    // Where the prompt's last row is now, counted up from the cursor: a terminal that reflows
    // a wrapped line (tmux, VTE, kitty) placed the cursor as the new width lays the line out;
    // one that keeps its rows as they were (xterm) left it where it was, in the last column at
    // most. The cursor's column in a report tells which. Without one, the nearer guess: the line
    // may then be drawn again below a stale copy, never over the output above the prompt.
    const int kept = prompt_width_ / old_cols + shown_.cursor_row;
    const int reflowed = prompt_width_ / cols + next.cursor_row;
    int up = std::min(kept, reflowed);
    if (const std::optional<CursorPosition> at =
            terminal_cursor_position(keyboard_, kResizeReportTimeoutMs)) {
        const bool was_kept = at->col == std::min(shown_.cursor_col, cols - 1);
        const bool was_reflowed = at->col == next.cursor_col;
        if (was_kept != was_reflowed) up = was_kept ? kept : reflowed;
    }
    draw_afresh(std::move(next), up);
    note_shown(line, cursor, look);
}

void LineView::restart(const PromptPlace& prompt) {
    prompt_ = prompt.last_row;
    prompt_width_ = std::max(prompt.last_row_columns, 0);
    plain_width_ = prompt_width_;
    shown_ = render_line("", 0);
    known_ = false;
}

void LineView::bell() { term_write("\a"); }

std::string shown_text(std::string_view line) {
    if (all_ascii(line) &&
        std::none_of(line.begin(), line.end(), [](char c) { return c < 0x20 || c == 0x7f; }))
        return std::string(line);
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        const unicode::Cluster c = unicode::cluster_at(line, i);
        out += c.shown;
        i = c.end;
    }
    return out;
}
