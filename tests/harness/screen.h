// What the interactive tests share: rows found on the rendered screen, the editor's line with
// its cursor, and waits for the events that show the shell has handled what was sent. A test
// waits for what the screen or the output must show, never for a quiet spell; a check that
// something did not happen comes after an event that proves its keys were handled.
//
//   PtySession s(harness::with_prompt("> "));
//   ASSERT_TRUE(harness::shows_line(s, 1, "^"));        // the first prompt, cursor after it
//   ASSERT_TRUE(harness::next_line(s, ": one\r"));       // ran, and the next line is being read
//   s.send(keys::Right);                                 // nothing to move over...
//   ASSERT_TRUE(harness::handled(s));                    // ...handled...
//   EXPECT_EQ(s.bells(), 0);                             // ...without a bell
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/pty_session.h"

namespace harness {

// The shell turns the terminal's paste marks on when it starts reading a line and off when
// the line ends: in the output, the sign that it is ready for the next one.
inline constexpr std::string_view kPasteMarksOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteMarksOff = "\x1b[?2004l";

// In `out`, the last `on` is followed by an `off`, or there was no `on` at all: a mode the
// program set is put back.
bool turned_off(std::string_view out, std::string_view on, std::string_view off);
// The cursor's shape went back to the terminal's default after each shape the shell gave it
// (xterm's sequences: the thin underline, the block, the default).
bool cursor_shape_reset(std::string_view out);

// A session whose prompt is `prompt`.
SessionOptions with_prompt(const std::string& prompt, int rows = 25, int cols = 80);

// The first row at or after `from` that contains `text`, or -1.
int row_with(const PtySession& s, std::string_view text, int from = 0);
// The last row that is exactly `text` (a prompt, say), or -1.
int last_row_is(const PtySession& s, std::string_view text);
// How many rows contain `text`.
int rows_with(const PtySession& s, std::string_view text);
// The column (cells, not bytes) at which row `r` shows `text`, or -1.
int col_of(const PtySession& s, int r, std::string_view text);

// Waits until row `row` (-1: the row the cursor is on) shows `prompt` and the line `marked`,
// which marks the cursor with '^', with the cursor there. Blanks at the line's end do not show
// on a row and are not compared.
::testing::AssertionResult shows_line(PtySession& s, int row, std::string_view marked,
                                      std::string_view prompt = "> ");

// The rows above the cursor's show every one of `names` (a listing below the line).
bool listed_above(const PtySession& s, const std::vector<std::string>& names);

// The shell is reading a line: the paste marks it wrote last are on.
bool reading_line(const PtySession& s);
// Waits until the shell reads a line.
::testing::AssertionResult at_prompt(PtySession& s);
// Once the shell reads a line, sends `keys`, which end it (Enter, Ctrl-C, an exit key...), and
// waits until the shell reads the next one: whatever that line printed is on the screen then.
::testing::AssertionResult next_line(PtySession& s, std::string_view keys);
// Waits until a program the shell started holds the terminal, so a Ctrl-Z or Ctrl-C reaches
// that program and its own terminal modes are in force.
::testing::AssertionResult program_started(PtySession& s);
// Waits until a program the shell started holds the terminal and every process of it sleeps:
// it has started (none is half-way through starting another, where a stop would catch one
// and not the other) and waits for something, a key or the time to pass. A Ctrl-Z or Ctrl-C
// sent now meets the program as a user's would.
::testing::AssertionResult program_at_rest(PtySession& s);
// As program_at_rest, and one of its processes waits for input: a full-screen program has
// drawn its screen and reads its keys.
::testing::AssertionResult program_waits_for_keys(PtySession& s);
// Once a program holds the terminal, sends `keys`, which end or stop it, and waits until the
// shell reads a line again.
::testing::AssertionResult back_at_prompt(PtySession& s, std::string_view keys);
// Waits until the program has handled every key sent and waits for the next (see
// PtySession::idle): what they drew is on the screen, and a bell they rang has rung.
::testing::AssertionResult handled(PtySession& s);

}  // namespace harness
