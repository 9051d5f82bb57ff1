// File-name completion of the word under the cursor.
#pragma once

#include <string>
#include <vector>

// Completes in place; the console shows the change. Returns the new cursor index.
int getnextfname(std::string& line, int cursor);
