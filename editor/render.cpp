// Escape sequences `diff` writes (xterm, and every terminal the shell supports):
//   CR           column 0 of the row
//   CR LF        column 0 of a new row, scrolling the screen up at its last row
//   SP BS        from the pending wrap after a full row onto a new one: the terminal wraps (the
//                rows stay one line to it) and the cursor stands in column 0
//   BS           one column left (up to four of them; cheaper than CUB)
//   ESC [ n A    up n rows (CUU)          ESC [ n B    down n rows (CUD), never scrolls
//   ESC [ n C    right n columns (CUF)    ESC [ n D    left n columns (CUB)
//   ESC [ K      blank from the cursor to the row's end (EL)
//   ESC M        up one row, scrolling the screen down at its first row (RI)
#include "editor/render.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kMaxBackspaces = 4;
constexpr int kMaxRewrite = 3;  // cells: CSI n C takes at least three bytes
constexpr std::string_view kPlainSgr = "\x1b[m";

// The sequence that starts a run of cells in `style`; "" for the plain style and where
// `colours` draws that style plainly.
std::string_view style_sgr(Colours colours, CellStyle style) {
    if (colours == Colours::none || style == CellStyle::plain) return "";
    if (style == CellStyle::suggestion) {
        switch (colours) {
        case Colours::mono: return "\x1b[2m";
        case Colours::console: return "\x1b[1;30m";
        default: return "\x1b[90m";
        }
    }
    if (colours == Colours::mono) return "";
    switch (style) {
    case CellStyle::command: return "\x1b[32m";
    case CellStyle::bad_command: return "\x1b[31m";
    case CellStyle::quoted: return "\x1b[33m";
    case CellStyle::separator: return "\x1b[36m";
    default: return "";
    }
}

bool blank(const FrameCell& c) { return !c.prompt && !c.continuation && (c.text.empty() || c.text == " "); }
bool same(const FrameCell& a, const FrameCell& b) { return a == b || (blank(a) && blank(b)); }

const FrameCell& cell_in(const std::vector<FrameCell>& row, int c) {
    static const FrameCell kBlank;
    return c < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(c)] : kBlank;
}

// One past the last cell of a row that shows something.
int content_end(const std::vector<FrameCell>& row) {
    int e = static_cast<int>(row.size());
    while (e > 0 && blank(row[static_cast<std::size_t>(e - 1)])) --e;
    return e;
}

// What the terminal shows of the line's rows while `diff` works, and where its cursor is.
// Rows top..last are on the screen; a cursor in column `cols` is in the pending wrap.
class Painter {
public:
    Painter(const Frame& before, const Frame& after)
        : cols_(after.cols), rows_(after.screen_rows), colours_(after.colours) {
        if (before.cols == after.cols && before.cols > 0) {
            base_ = &before.rows;
            row_ = before.cursor_row;
            col_ = before.cursor_col;
            top_ = before.first_row;
            last_ = static_cast<int>(before.rows.size()) - 1;
            if (before.screen_rows > 0) last_ = std::min(last_, before.first_row + before.screen_rows - 1);
            prompt_shown_ = top_ == 0 && before.prompt == after.prompt;
        } else if (after.prompt_width > 0 && after.start_col == 0) {
            // The prompt filled its row: the terminal waits in the pending wrap above row 0.
            row_ = -1;
            col_ = cols_;
            top_ = last_ = -1;
        } else {
            own(0) = std::vector<FrameCell>(static_cast<std::size_t>(after.start_col),
                                            FrameCell{"", 1, false, true});
            col_ = after.start_col;
        }
    }

    std::string take() { return std::move(out_); }

    const std::vector<FrameCell>& shown(int r) const {
        static const std::vector<FrameCell> kNone;
        if (r < top_ || r > last_) return kNone;
        const auto i = static_cast<std::size_t>(r);
        if (i < owned_.size() && owned_[i]) return shown_[i];
        return base_ && i < base_->size() ? (*base_)[i] : kNone;
    }
    int last() const { return last_; }
    bool prompt_shown() const { return prompt_shown_; }

    void move_to(int r, int c) {
        if (col_ >= cols_) {
            if (r == row_ + 1 && row_ >= last_) {
                // Onto a new row by a blank written there: the terminal wraps, and keeps the two
                // rows as one line (a line feed would end the first) that it can reflow on a
                // resize and copy whole.
                out_ += " \b";
                enter_row(r);
                col_ = 0;
            } else if (r > row_ && row_ >= last_) {
                col_ = 0;  // the CR LF that makes a new row below leaves the pending wrap too
            } else {
                carriage_return();
            }
        }
        if (r < row_) up_to(r);
        if (r > row_) down_to(r);
        if (c == col_) return;
        if (c == 0) {
            carriage_return();
        } else if (c < col_ && col_ - c <= kMaxBackspaces) {
            out_.append(static_cast<std::size_t>(col_ - c), '\b');
        } else {
            csi(c < col_ ? col_ - c : c - col_, c < col_ ? 'D' : 'C');
        }
        col_ = c;
    }

    // Writes the cells [a, b) of row r of `row`.
    void write(int r, const std::vector<FrameCell>& row, int a, int b) {
        if (!(col_ >= cols_ && r == row_ + 1 && a == 0)) {
            move_to(r, a);
        } else {
            enter_row(r);  // the terminal wraps to the next row on the first cell
            col_ = 0;
        }
        bool styled = false;  // a sequence other than the plain one is in force
        std::string_view pen;
        for (int c = a; c < b; ++c) {
            const FrameCell& cell = cell_in(row, c);
            if (cell.continuation) continue;
            if (const std::string_view sgr = style_sgr(colours_, cell.style); sgr != pen) {
                out_ += sgr.empty() ? kPlainSgr : sgr;
                pen = sgr;
                styled = !sgr.empty();
            }
            out_ += cell.text.empty() ? std::string_view(" ") : std::string_view(cell.text);
            col_ = std::min(col_ + std::max(cell.width, 1), cols_);
        }
        // Nothing else the terminal is sent (moves, EL, the prompt) may take on a style.
        if (styled) out_ += kPlainSgr;
        record(r, row, a, b);
    }

    void clear_to_end(int r, int c) {
        move_to(r, c);
        out_ += "\x1b[K";
        auto& s = own(r);
        if (c < static_cast<int>(s.size())) s.resize(static_cast<std::size_t>(c));
    }

    void draw_prompt(std::string_view bytes, int width) {
        move_to(0, 0);
        out_ += bytes;
        col_ = width;
        prompt_shown_ = true;
    }

private:
    void csi(int n, char final) {
        out_ += "\x1b[";
        if (n != 1) out_ += std::to_string(n);
        out_ += final;
    }
    void carriage_return() {
        out_ += '\r';
        col_ = 0;
    }
    void up_to(int r) {
        if (r >= top_) {
            csi(row_ - r, 'A');
            row_ = r;
            return;
        }
        // Rows above the screen's first row come back by scrolling the screen down.
        if (row_ > top_) csi(row_ - top_, 'A');
        for (row_ = top_; row_ > r;) {
            out_ += "\x1bM";
            --row_;
            forget(row_);
        }
        top_ = r;
        if (rows_ > 0) last_ = std::min(last_, top_ + rows_ - 1);
        if (r == 0) prompt_shown_ = false;
    }
    void down_to(int r) {
        const int existing = std::min(r, last_) - row_;
        if (existing > 0) {
            csi(existing, 'B');
            row_ += existing;
        }
        while (row_ < r) {
            out_ += "\r\n";
            col_ = 0;
            enter_row(row_ + 1);
        }
    }
    // The cursor is now on row r, made when it did not exist (scrolling the screen when full).
    void enter_row(int r) {
        row_ = r;
        if (r <= last_) return;
        last_ = r;
        forget(r);
        if (rows_ > 0 && last_ - top_ + 1 > rows_) {
            top_ = last_ - rows_ + 1;
            if (top_ > 0) prompt_shown_ = false;
        }
    }
    // Row r as this painter changes it: the frame before's rows are copied only when changed.
    std::vector<FrameCell>& own(int r) {
        const auto i = static_cast<std::size_t>(r);
        if (shown_.size() <= i) {
            shown_.resize(i + 1);
            owned_.resize(i + 1, false);
        }
        if (!owned_[i]) {
            owned_[i] = true;
            if (base_ && i < base_->size()) shown_[i] = (*base_)[i];
        }
        return shown_[i];
    }
    void forget(int r) {
        if (r >= 0) own(r).clear();
    }
    void record(int r, const std::vector<FrameCell>& row, int a, int b) {
        auto& s = own(r);
        if (static_cast<int>(s.size()) < b) s.resize(static_cast<std::size_t>(b));
        for (int c = a; c < b; ++c) s[static_cast<std::size_t>(c)] = cell_in(row, c);
    }

    int cols_;
    int rows_;
    Colours colours_;
    const std::vector<std::vector<FrameCell>>* base_ = nullptr;  // what the terminal showed
    std::vector<std::vector<FrameCell>> shown_;                  // the rows changed since, where owned_
    std::vector<bool> owned_;
    int row_ = 0;
    int col_ = 0;
    int top_ = 0;
    int last_ = 0;
    bool prompt_shown_ = true;
    std::string out_;
};

}  // namespace

namespace {

// Lays cells into a frame in order, as render and render_from share it.
class Layout {
public:
    explicit Layout(Frame& f) : f_(f) {}

    // Cells come in order, so a row mostly grows by one at its end.
    void place(int p, FrameCell cell) {
        const auto r = static_cast<std::size_t>(p / f_.cols), c = static_cast<std::size_t>(p % f_.cols);
        while (f_.rows.size() <= r) f_.rows.emplace_back().reserve(static_cast<std::size_t>(f_.cols));
        auto& row = f_.rows[r];
        if (row.size() == c) {
            row.push_back(std::move(cell));
            return;
        }
        if (row.size() < c) row.resize(c + 1);
        row[c] = std::move(cell);
    }

    // The cells of line[from, end) from cell `p` on; `cursor_cell` becomes the cursor's cell
    // when the cursor stands before a cluster laid out here.
    void line(std::string_view line, std::size_t from, std::size_t cursor, const LineLook& look,
              const unicode::WidthOverrides* overrides, int& p, int& cursor_cell) {
        const bool styled = look.styles.size() == line.size();
        auto style_at = [&](std::size_t i) { return styled ? look.styles[i] : CellStyle::plain; };
        const int cols = f_.cols;
        for (std::size_t i = from; i < line.size();) {
            const auto b = static_cast<unsigned char>(line[i]);
            const CellStyle st = style_at(i);
            if (b >= 0x20 && b < 0x7F &&
                (i + 1 == line.size() || static_cast<unsigned char>(line[i + 1]) < 0x80)) {
                // Printable ASCII that nothing joins: most text, a cell of its own.
                if (cursor_cell < 0 && cursor <= i) cursor_cell = p;
                place(p++, FrameCell{std::string(1, static_cast<char>(b)), 1, false, false, st});
                ++i;
                continue;
            }
            unicode::Cluster k = unicode::cluster_at(line, i, overrides);
            const bool at_cursor = cursor_cell < 0 && cursor < k.end;
            i = k.end;
            if (k.width == static_cast<int>(k.shown.size()) &&
                static_cast<unsigned char>(k.shown[0]) < 0x80) {
                // ^X: two characters, each a cell of its own that may end a row
                if (at_cursor) cursor_cell = p;
                for (char ch : k.shown) place(p++, FrameCell{std::string(1, ch), 1, false, false, st});
                continue;
            }
            if (k.width >= 2 && k.width <= cols && p % cols + k.width > cols) {
                while (p % cols != 0) place(p++, FrameCell{});
            }
            // On the cluster, where it is drawn: not in the blank its move to the next row left.
            if (at_cursor) cursor_cell = p;
            place(p, FrameCell{std::move(k.shown), k.width, false, false, st});
            for (int c = 1; c < k.width && (p + c) % cols != 0; ++c)
                place(p + c, FrameCell{"", 1, true, false, st});
            p += k.width;
        }
    }

    // After the line's last cell `p`: the cursor, the suggestion and the rows on the screen.
    void finish(int p, int cursor_cell, std::string_view suggestion,
                const unicode::WidthOverrides* overrides) {
        if (cursor_cell < 0) cursor_cell = p;
        f_.cursor_row = cursor_cell / f_.cols;
        f_.cursor_col = cursor_cell % f_.cols;
        if (static_cast<int>(f_.rows.size()) <= f_.cursor_row)
            f_.rows.resize(static_cast<std::size_t>(f_.cursor_row) + 1);

        // The suggestion: whole clusters from the line's end to the end of that row, no further.
        const int row_end = (p / f_.cols + 1) * f_.cols;
        for (std::size_t i = 0; i < suggestion.size() && p < row_end;) {
            unicode::Cluster k = unicode::cluster_at(suggestion, i, overrides);
            i = k.end;
            // A cluster the terminal may draw wider than the table says, not measured yet, could
            // wrap the row: the suggestion stops before it.
            const bool measured =
                k.cls.kind == unicode::WidthKind::kTable || (overrides && overrides->count(k.cls));
            if (!measured || p + k.width > row_end) break;
            if (k.width == static_cast<int>(k.shown.size()) &&
                static_cast<unsigned char>(k.shown[0]) < 0x80) {
                for (char ch : k.shown)
                    place(p++, FrameCell{std::string(1, ch), 1, false, false, CellStyle::suggestion});
                continue;
            }
            place(p, FrameCell{std::move(k.shown), k.width, false, false, CellStyle::suggestion});
            for (int c = 1; c < k.width; ++c)
                place(p + c, FrameCell{"", 1, true, false, CellStyle::suggestion});
            p += k.width;
        }

        const int total = static_cast<int>(f_.rows.size());
        f_.first_row = 0;
        if (f_.screen_rows > 0 && total > f_.screen_rows)
            f_.first_row = std::clamp(f_.cursor_row - f_.screen_rows + 1, 0, total - f_.screen_rows);
    }

private:
    Frame& f_;
};

}  // namespace

Frame render(PromptRow prompt, std::string_view line, std::size_t cursor, int cols, int screen_rows,
             const unicode::WidthOverrides* overrides, const LineLook& look) {
    Frame f;
    f.colours = look.colours;
    f.cols = std::max(cols, 1);
    f.screen_rows = std::max(screen_rows, 0);
    f.prompt.assign(prompt.bytes);
    f.prompt_width = std::max(prompt.width, 0);
    f.start_col = f.prompt_width % f.cols;

    Layout layout(f);
    f.rows.reserve(static_cast<std::size_t>((f.start_col + static_cast<int>(line.size())) / f.cols + 2));
    f.rows.emplace_back().reserve(static_cast<std::size_t>(f.cols));
    for (int c = 0; c < f.start_col; ++c) layout.place(c, FrameCell{"", 1, false, true});
    int p = f.start_col;
    int cursor_cell = -1;
    layout.line(line, 0, cursor, look, overrides, p, cursor_cell);
    layout.finish(p, cursor_cell, look.suggestion, overrides);
    return f;
}

std::string diff(const Frame& before, const Frame& after, int same_rows) {
    Painter paint(before, after);
    const int total = static_cast<int>(after.rows.size());
    const int view_end = after.screen_rows > 0 ? std::min(total, after.first_row + after.screen_rows) : total;
    for (int r = std::max(after.first_row, same_rows); r < view_end; ++r) {
        const auto& want = after.rows[static_cast<std::size_t>(r)];
        if (r == 0 && !paint.prompt_shown() && after.prompt_width > 0 && after.prompt_width < after.cols)
            paint.draw_prompt(after.prompt, after.prompt_width);
        const int want_end = content_end(want);
        for (int c = r == 0 ? after.start_col : 0; c < want_end;) {
            if (same(cell_in(paint.shown(r), c), cell_in(want, c))) {
                ++c;
                continue;
            }
            int a = c;
            while (a > 0 && cell_in(want, a).continuation) --a;
            int b = c + 1;
            for (;;) {
                while (b < want_end && !same(cell_in(paint.shown(r), b), cell_in(want, b))) ++b;
                // A short stretch that already matches costs less to write again than to move
                // over (and a typed-ahead line then reaches the terminal as it was typed).
                int g = b;
                while (g < want_end && g - b < kMaxRewrite &&
                       same(cell_in(paint.shown(r), g), cell_in(want, g)))
                    ++g;
                if (g == b || g >= want_end || g - b >= kMaxRewrite) break;
                b = g;
            }
            while (b < static_cast<int>(want.size()) && cell_in(want, b).continuation) ++b;
            paint.write(r, want, a, b);
            c = b;
        }
        if (content_end(paint.shown(r)) > want_end)
            paint.clear_to_end(r, std::max(want_end, r == 0 ? after.start_col : 0));
    }
    // Rows the line no longer reaches.
    for (int r = std::max(total, after.first_row); r <= paint.last(); ++r) {
        if (content_end(paint.shown(r)) > 0) paint.clear_to_end(r, 0);
    }
    paint.move_to(after.cursor_row, after.cursor_col);
    return paint.take();
}

std::optional<std::string> redraw_from(Frame& frame, std::string_view line, std::size_t from,
                                       std::size_t cursor, const unicode::WidthOverrides* overrides,
                                       const LineLook& look) {
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
    if (frame.cols <= 0 || from > line.size() || cursor < from || look.colours != frame.colours)
        return std::nullopt;
    if (from > 0 && !ascii(line[from - 1])) return std::nullopt;
    if (from < line.size() && !printable(line[from])) return std::nullopt;
    // What diff needs of the frame before: its rows from the cursor's on; the rows above stay.
    const int r0 = frame.cursor_row;
    Frame before;
    before.cols = frame.cols;
    before.screen_rows = frame.screen_rows;
    before.prompt = frame.prompt;
    before.prompt_width = frame.prompt_width;
    before.start_col = frame.start_col;
    before.cursor_row = frame.cursor_row;
    before.cursor_col = frame.cursor_col;
    before.first_row = frame.first_row;
    before.colours = frame.colours;
    before.rows.resize(frame.rows.size());
    for (std::size_t r = static_cast<std::size_t>(r0); r < frame.rows.size(); ++r)
        before.rows[r] = std::move(frame.rows[r]);

    frame.rows.resize(static_cast<std::size_t>(r0) + 1);
    auto& row = frame.rows[static_cast<std::size_t>(r0)];
    row = before.rows[static_cast<std::size_t>(r0)];
    if (row.size() > static_cast<std::size_t>(frame.cursor_col))
        row.resize(static_cast<std::size_t>(frame.cursor_col));
    Layout layout(frame);
    int p = r0 * frame.cols + frame.cursor_col;
    int cursor_cell = -1;
    layout.line(line, from, cursor, look, overrides, p, cursor_cell);
    layout.finish(p, cursor_cell, look.suggestion, overrides);
    return diff(before, frame, r0);
}

PlainRow render_plain(int prompt_width, std::string_view line, std::size_t cursor, int cols,
                      const unicode::WidthOverrides* overrides) {
    // Never the row's last column: a character written there would leave the terminal waiting
    // to wrap, and a dumb terminal has no way back up.
    const int room = std::max(cols - 1 - std::max(prompt_width, 0), 1);
    struct Piece {
        std::string shown;
        int col, width;
        bool before_cursor;
    };
    std::vector<Piece> pieces;
    int col = 0, cursor_col = -1;
    for (std::size_t i = 0; i < line.size();) {
        unicode::Cluster k = unicode::cluster_at(line, i, overrides);
        if (cursor_col < 0 && cursor < k.end) cursor_col = col;
        const bool before = cursor_col < 0;
        const int w = std::max(k.width, 0);
        pieces.push_back({std::move(k.shown), col, w, before});
        col += w;
        i = k.end;
    }
    if (cursor_col < 0) cursor_col = col;
    const int step = std::max(room / 2, 1);
    const int first = cursor_col < room ? 0 : ((cursor_col - room) / step + 1) * step;
    PlainRow row;
    for (const Piece& p : pieces) {
        if (p.col < first || p.col + p.width > first + room) continue;
        row.shown += p.shown;
        row.width += p.width;
        if (p.before_cursor) row.before_cursor += p.shown;
    }
    return row;
}
