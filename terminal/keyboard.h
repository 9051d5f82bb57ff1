// Raw keyboard input. Keys arrive as the shell's key codes: a byte as its code, Backspace as 8,
// an escape sequence as 0 followed (at the next call) by the PC scan code of the key.
#pragma once

inline constexpr int kKeyEof = -1;     // end of input or hang-up: the shell must end
inline constexpr int kKeyResize = -2;  // the terminal was resized while waiting (only when asked)

// Waits for the next key code. Standard output is flushed first. On a terminal the terminal is
// in raw mode while this waits. Returns kKeyResize only when `report_resize` is true.
int read_kbd(bool report_resize = false);

#include <string_view>

// Puts bytes back ahead of the input (typed-ahead bytes read while waiting for a reply).
void kbd_unread(std::string_view bytes);
