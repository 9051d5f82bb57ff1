// The screen layer: the only module (with the keyboard decoder) that knows escape sequences.
// Attributes are 16-colour text attributes: background in the high nibble, foreground low.
#pragma once

#include <string_view>

struct ScreenSize {
    int cols = 80;
    int rows = 25;
};
// The terminal's size as it is now (COLUMNS and LINES, then 80x25, when it will not say).
// Nothing is kept: every caller that needs the size for a while holds its own copy.
ScreenSize measure_screen();
// The same, and the resize noted meanwhile is taken: before a prompt and after a resize.
ScreenSize refresh_screen_size();
int screen_cols();  // measure_screen().cols
int screen_rows();  // measure_screen().rows

enum class CursorShape {
    terminal_default,  // the shape the user's terminal had
    underline,         // the editor's insert mode
    block,             // the editor's overwrite mode
};
// The terminal takes control sequences (standard output is a terminal, and TERM is not
// "dumb"). Without them nothing below writes one: what needs cursor addressing does nothing
// (v_clear, v_gotoxy, the cursor moves), what only colours or shapes writes its text alone, and
// the editor and the lists draw with carriage returns and blanks.
bool screen_addressable();
void set_cursor_shape(CursorShape shape);
// Before a prompt: undoes what a program killed in the middle of its work may have left on, so
// that the prompt shows: a hidden cursor, mouse reports and, `after_cut_short` (a program was
// killed or stopped since the last prompt), the alternate screen (back to the main one, the
// cursor where the program found it). Changes nothing that was already so.
void reset_screen_for_prompt(bool after_cut_short);
void v_clear();               // clear the screen, home the cursor
void v_gotoxy(int x, int y);  // (0,0) is the top left corner
void v_save_cursor();
void v_restore_cursor();
void v_printf(int attr, std::string_view text);  // text in an attribute, then back to normal
std::string_view sgr_for(int attr);       // SGR sequence for an attribute (reverse video under NO_COLOR)
void term_write(std::string_view bytes);  // buffered; flushed by read_kbd and before programs run
void term_flush();

// Relative cursor moves for the echo layer (no-ops for 0); they never scroll.
void v_cursor_up(int n);
void v_cursor_down(int n);
void v_cursor_left(int n);
void v_cursor_right(int n);
void v_clear_to_end();  // blank from the cursor to the end of the screen
