// The completion popup: a double-framed list of the candidates with cursor-key navigation,
// paging, wrap-around, an incremental search and Tab continuation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/keyboard.h"
#include "terminal/term_widths.h"

// `candidates` (two or more, sorted as strsort sorts them) all begin with what the user
// `typed`, letters folded. Returns the index of the chosen candidate, or -1 when the user
// cancelled, the input ended, or the screen is too small for a window.
// `widths` as for the line (none: the table's).
int popup_window(Keyboard& keyboard, const std::vector<std::string>& candidates, std::string_view typed,
                 TerminalWidths* widths = nullptr);
