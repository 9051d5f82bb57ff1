// The completion popup: a double-framed list of the candidates with cursor-key navigation,
// paging, wrap-around, an incremental search and Tab continuation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/keyboard.h"
#include "terminal/term_widths.h"
#include "terminal/window.h"

// `candidates` (two or more, sorted as strsort sorts them) all begin with what the user
// `typed`, letters folded. Returns the index of the chosen candidate, or -1 when the user
// cancelled, the input ended, or the screen is too small for a window.
// `alternate` and `widths` as for every list window (editor/chooser.h).
int popup_window(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& candidates,
                 std::string_view typed, TerminalWidths* widths = nullptr);
