// The edited line as a value. Every key the editor binds to an edit is a function from one
// LineState to the next (editor/edits.h); the editor loop only reads keys, applies the bound
// edit and draws the state it got (editor/line_view.h).
#pragma once

#include <cstddef>
#include <string>

struct LineState {
    std::string text;
    std::size_t cursor = 0;  // a byte index into text, always on a cluster boundary
    bool insert = true;      // typed text goes in before the cursor; false: over the character there
    std::string killed;      // the text deleted last, for Ctrl-Y; the editor keeps it from line to line
    bool refused = false;    // the edit was refused and changed nothing: the editor rings the bell

    // What the last Alt-. did, so that pressing it again replaces its word with an older one.
    struct LastWord {
        int back = 0;  // entries back from the newest; 0: no Alt-. on this line yet
        std::string before, after;
        std::size_t before_cursor = 0, after_cursor = 0;
    } last_word;
};
