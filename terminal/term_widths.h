// Widths the terminal in use draws. Terminals disagree with each other and with the Unicode
// table on some grapheme clusters (emoji sequences, skin-tone modifiers, variation selectors,
// ambiguous and newly assigned code points: base/unicode.h's width classes). The answer is
// found on the terminal itself: a sample of the class is drawn where it does no harm and the
// cursor position report says how far the cursor went. One answer serves the class for the
// session; a terminal that does not answer gets the table's widths.
//
// Sequences written here (xterm):
//   ESC [ 6 n        cursor position report, answered ESC [ row ; col R
//   ESC [ r ; c H    cursor to row r, column c (1-based)
//   ESC [ K          blank from the cursor to the row's end
//   ESC [ ? 1049 h/l the alternate screen on / off (measure_aside)
#pragma once

#include <string_view>
#include <vector>

#include "base/unicode.h"

class AlternateScreen;
class Keyboard;

class TerminalWidths {
public:
    // The widths measured so far, for base/unicode's functions; valid as long as this object.
    const unicode::WidthOverrides* overrides() const { return &overrides_; }

    // Measures the classes in `text` that have no width yet, drawing each sample at the cursor
    // and blanking its row from the cursor on afterwards: for a caller that draws that part of
    // the row again. Does nothing while typed keys wait (a query must never mix with them),
    // when the terminal did not answer before, or when the cursor is too near the row's end.
    // True when it wrote to the row.
    // The terminal's replies come in with the keys: what else arrives meanwhile goes back to
    // `keyboard` as typed.
    bool measure_here(Keyboard& keyboard, std::string_view text);
    // The same on the alternate screen, so that nothing of the main screen is touched (before
    // a window opens); nothing on a terminal that `alternate` says has none. True when it
    // measured anything.
    bool measure_aside(Keyboard& keyboard, const AlternateScreen& alternate, std::string_view text);
    // One sample of every class that does not depend on the code point: at start-up, before
    // any key is read, with the cursor at the start of an empty row.
    void measure_common(Keyboard& keyboard);

    // A width as a terminal would have reported it (for tests and for a terminal known not to
    // answer).
    void set(unicode::WidthClass cls, int width) { overrides_[cls] = width; }

private:
    bool measure(Keyboard& keyboard, const std::vector<unicode::Cluster>& samples, bool aside);

    unicode::WidthOverrides overrides_;
    bool silent_ = false;  // the terminal did not answer: no more queries this session
};
