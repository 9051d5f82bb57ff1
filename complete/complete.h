// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

// Completes in place; the console shows the change. Returns the new cursor index.
//
// The editor hands over its line with "~" already expanded. With `home_folded` set, the console
// still shows the "~" and the editor folds the home directory back into "~" afterwards: the
// console is then kept on the folded form, which matches the line the editor keeps. Otherwise
// the console shows the line as it is, home directory included.
//
// Plain mode (neither ToggleFilename nor PopupWindow) never reads a key. The cycling mode may
// end on a key it did not use: then istoggle is set and the key is in lastch.
int getnextfname(std::string& line, int cursor, bool home_folded = false);
