// The edited line as a picture: `render` lays the prompt's last row and the line out in cells
// (a pure function of the text, the cursor and the terminal's size), and `diff` turns the
// picture the terminal shows into another with the fewest bytes it can, so a key costs bytes
// in proportion to what it changed.
//
// Layout rules, as a terminal with automatic margins draws text: the line starts after the
// prompt's last row and is written so that the terminal wraps it (no line feed inside it); a cluster two
// columns wide that would straddle a row's end goes whole to the next row, leaving a blank cell; a cursor
// after a line that exactly fills a row stands in column 0 of the next row (the terminal's pending wrap is
// never left for the cursor). A line taller than the screen shows the rows around the cursor.
//
// Besides its text, a cell has a style (a command word's colour, the suggestion's dim): an
// input of `render` like the text, so the picture stays a value and one diff draws both.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"

// The prompt's last row: the bytes that draw it (they may hold colour sequences) and the
// columns it takes.
struct PromptRow {
    std::string_view bytes;
    int width = 0;
};

// How a cell is drawn besides its text.
enum class CellStyle : std::uint8_t {
    plain,
    command,      // a command word that names something the line can run
    bad_command,  // a command word that names nothing
    quoted,       // a quoted string
    separator,    // an operator between commands: | ; & && || ( )
    suggestion,   // the suggested rest of the line, not part of it
};

// What the styles are drawn with.
enum class Colours : std::uint8_t {
    none,     // no sequences at all
    mono,     // no colours: only the suggestion, faint
    ansi,     // the eight colours and bright black
    console,  // the same as the Linux console shows them (bold black for grey)
};

// How the line looks besides its text.
struct LineLook {
    std::span<const CellStyle> styles;  // a style per byte of the line; empty: all plain
    // Drawn after the line's end, from the cursor's cell on, in CellStyle::suggestion; never
    // past the end of that row, so it cannot wrap or scroll anything.
    std::string_view suggestion;
    Colours colours = Colours::none;
};

struct FrameCell {
    std::string text;           // the cluster's shown bytes; "" for a blank cell
    int width = 1;              // columns of the cluster that starts here
    bool continuation = false;  // a later column of a wide cluster
    bool prompt = false;        // drawn by the prompt
    CellStyle style = CellStyle::plain;
    bool operator==(const FrameCell&) const = default;
};

struct Frame {
    int cols = 0;         // 0: nothing drawn yet, the terminal shows the prompt alone
    int screen_rows = 0;  // 0: as many as the line needs
    std::string prompt;   // the prompt row's bytes, to draw it again
    int prompt_width = 0;
    int start_col = 0;  // where the line starts on row 0
    // Row 0 is the row the line starts on (the prompt's last row, or the next one when the
    // prompt fills its row). Rows are as long as their last cell; a missing cell is blank.
    std::vector<std::vector<FrameCell>> rows;
    int cursor_row = 0;
    int cursor_col = 0;
    int first_row = 0;  // the first row on the screen
    Colours colours = Colours::none;
};

// `cursor` is a byte index into `line`; inside a cluster it stands before that cluster.
// `screen_rows` 0 means unlimited.
Frame render(PromptRow prompt, std::string_view line, std::size_t cursor, int cols, int screen_rows,
             const unicode::WidthOverrides* overrides = nullptr, const LineLook& look = {});

// On a terminal without cursor addressing (TERM=dumb) the line keeps to the prompt's row: the
// part around the cursor that fits before the row's last column, moved by half a row at a time
// as the cursor goes. Pure, like render.
struct PlainRow {
    std::string shown;          // the part of the line on the row (controls as ^X)
    std::string before_cursor;  // its start, up to the cursor
    int width = 0;              // columns `shown` takes
};
PlainRow render_plain(int prompt_width, std::string_view line, std::size_t cursor, int cols,
                      const unicode::WidthOverrides* overrides = nullptr);

// Bytes that change the terminal from showing `before` (with its cursor where `before` has it)
// to showing `after`, cursor included: relative cursor moves, CR, LF, CSI K. `before` is a
// default Frame when nothing of the line is shown yet (the cursor right after the prompt);
// frames of different widths are drawn as if nothing was shown.
// With `same_rows`, the caller knows that the rows before it are shown as `after` has them:
// they are not looked at in either frame (the write is the same as without it).
std::string diff(const Frame& before, const Frame& after, int same_rows = 0);

// For a key that changed nothing before the cursor: `frame`, rendered for another line,
// becomes what render gives for `line` (with the same prompt, size and colours), and the bytes
// diff would write from the one to the other come back, at the cost of the cells from byte
// `from` on only. The line `frame` was rendered for began with the same `from` bytes in the
// same styles, had its cursor at byte `from`, and held a printable ASCII character there or
// ended there. None, with `frame` unchanged, when a byte beside `from` in `line` is not ASCII
// (a cluster might reach across it), the cursor stands before `from` or the colours differ:
// then render and diff must do it.
std::optional<std::string> redraw_from(Frame& frame, std::string_view line, std::size_t from,
                                       std::size_t cursor, const unicode::WidthOverrides* overrides = nullptr,
                                       const LineLook& look = {});
