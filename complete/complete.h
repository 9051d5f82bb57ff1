// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

// Completes in place; the console shows the change. Returns the new cursor index.
//
// The editor hands over its line with "~" already expanded; the console still shows the "~",
// and the editor folds the home directory back into "~" afterwards. The console is therefore
// brought up to date on the folded form whenever the line holds the home directory, so that
// it matches the line the editor keeps.
//
// Plain mode (neither ToggleFilename nor PopupWindow) never reads a key. The cycling mode may
// end on a key it did not use: then istoggle is set and the key is in lastch.
int getnextfname(std::string& line, int cursor);
