// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

#include "editor/line_editor.h"

// The completion mode: plain, or -t (cycling through the matches) or -w (a popup list).
extern bool ToggleFilename;
extern bool PopupWindow;

// Completes the word at `cursor`; the console shows the change. Returns the new line and
// cursor.
//
// The editor hands over its line with "~" already expanded. With `home_folded` set, the console
// still shows the "~" and the editor folds the home directory back into "~" afterwards: the
// console is then kept on the folded form, which matches the line the editor keeps. Otherwise
// the console shows the line as it is, home directory included.
//
// Plain mode (neither ToggleFilename nor PopupWindow) never reads a key. The cycling mode may
// end on a key it did not use: that key comes back as the unconsumed key.
Completion complete_word(std::string line, int cursor, bool home_folded = false);
