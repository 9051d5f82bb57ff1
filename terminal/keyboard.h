// Raw keyboard input. Keys arrive as the shell's key codes: a byte as its code, Backspace as 8,
// an escape sequence as 0 followed (at the next call) by the PC scan code of the key.
#pragma once

inline constexpr int kKeyEof = -1;     // end of input or hang-up: the shell must end
inline constexpr int kKeyResize = -2;  // the terminal was resized while waiting (only when asked)
inline constexpr int kKeyPaste = -3;   // the terminal pasted text: take it with kbd_take_paste

// Waits for the next key code. Standard output is flushed first. On a terminal the terminal is
// in raw mode while this waits. Returns kKeyResize only when `report_resize` is true.
int read_kbd(bool report_resize = false);

#include <string_view>

// Puts bytes back ahead of the input (typed-ahead bytes read while waiting for a reply).
void kbd_unread(std::string_view bytes);
// True when keys are waiting: read but not yet taken, or ready to read.
bool kbd_has_input();

#include <string>

// The text of the paste that kKeyPaste reported, exactly as the terminal sent it. False (and
// no text) when it was longer than kPasteMax: it was dropped as it arrived.
bool kbd_take_paste(std::string& text);

// Input that is not a terminal is text, read line by line: a line feed ends a line, a carriage
// return just before it is dropped, NUL bytes are dropped, every other byte belongs to the line.
enum class TextLine {
    kLine,      // `line` holds the next line (the last one may have had no line end)
    kOverlong,  // the line was longer than kTypedMax and was read to its end and dropped
    kEnd,       // end of input
};
TextLine kbd_read_text_line(std::string& line);
