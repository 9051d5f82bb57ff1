/*
 * Turns what a PtySession shows and has received into checks that tests can assert on. Some
 * functions search the rendered rows and cells; others look in the raw output for the paste marks,
 * whose last occurrence tells whether the shell is reading a line. The waiting functions retry a
 * predicate through the session and, on failure, return a message with a screen dump. Those that
 * send keys first note the output size, so older marks cannot satisfy the wait.
 */
#include "tests/harness/screen.h"

#include <algorithm>

#include "tests/harness/processes.h"

namespace harness {

namespace {

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool marks_on_after(const PtySession& s, std::size_t from) {
    return s.output().find(kPasteMarksOn, from) != std::string::npos;
}

::testing::AssertionResult failed(const PtySession& s, const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << s.dump();
}

}  // namespace

// Only the last occurrences matter: on at 10 and off at 25 is true, a further on at 30 makes it
// false. Output that never contains on counts as turned off.
bool turned_off(std::string_view out, std::string_view on, std::string_view off) {
    const std::size_t set = out.rfind(on);
    const std::size_t reset = out.rfind(off);
    return set == std::string_view::npos || (reset != std::string_view::npos && reset > set);
}

bool cursor_shape_reset(std::string_view out) {
    return turned_off(out, "\x1b[4 q", "\x1b[0 q") && turned_off(out, "\x1b[2 q", "\x1b[0 q");
}

SessionOptions with_prompt(const std::string& prompt, int rows, int cols) {
    SessionOptions o;
    o.env["PROMPT"] = prompt;
    o.rows = rows;
    o.cols = cols;
    return o;
}

int row_with(const PtySession& s, std::string_view text, int from) {
    for (int r = std::max(from, 0); r < s.rows(); ++r)
        if (s.row(r).find(text) != std::string::npos) return r;
    return -1;
}

// Compares the whole row, searching from the bottom. Rows come without trailing blanks, so a text
// ending in a space never matches.
int last_row_is(const PtySession& s, std::string_view text) {
    for (int r = s.rows() - 1; r >= 0; --r)
        if (s.row(r) == text) return r;
    return -1;
}

// Counts rows, not occurrences: a row holding the text twice adds one.
int rows_with(const PtySession& s, std::string_view text) {
    int n = 0;
    for (int r = 0; r < s.rows(); ++r) n += s.row(r).find(text) != std::string::npos;
    return n;
}

// Joins cells from each start column until there are enough bytes to compare, so the result is a
// screen column, not a byte offset: in "é>" the ">" is at byte 2 but column 1.
int col_of(const PtySession& s, int r, std::string_view text) {
    for (int c = 0; c < s.cols(); ++c) {
        std::string run;
        for (int k = c; k < s.cols() && run.size() < text.size(); ++k) run += s.cell(r, k).text;
        if (run.compare(0, text.size(), text) == 0) return c;
    }
    return -1;
}

// The names may appear in any order and may share a row, but each must be strictly above the
// cursor's row.
bool listed_above(const PtySession& s, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        bool found = false;
        for (int r = 0; r < s.cursor().row && !found; ++r) found = s.row(r).find(n) != std::string::npos;
        if (!found) return false;
    }
    return true;
}

::testing::AssertionResult shows_line(PtySession& s, int at_row, std::string_view marked,
                                      std::string_view prompt) {
    int row = at_row;
    // The '^' marks the cursor and is not part of the text; without one the cursor belongs at the
    // end. Prompt "]" and marked "ec^ho" want the row "]echo" with the cursor at column 3.
    const std::size_t caret = marked.find('^');
    std::string text(marked.substr(0, caret));
    if (caret != std::string_view::npos) text += marked.substr(caret + 1);
    // The wanted row is trimmed because row() drops trailing blanks; before keeps its own, so a
    // cursor standing after a typed space is still told apart.
    const std::string want = rtrim(std::string(prompt) + text);
    const std::string before = std::string(prompt) + std::string(marked.substr(0, caret));
    // The cursor's column is where the terminal drew what comes before the '^'.
    const auto cursor_col = [&] {
        std::string drawn;
        for (int c = 0; c < s.cols(); ++c) {
            const std::string cell = s.cell(row, c).text;
            if (drawn == before && !cell.empty()) return c;  // "" is a wide character's right half
            drawn += cell;
        }
        // While the text before the caret is not drawn yet this gives -1, which no cursor column
        // equals, so the wait goes on.
        return drawn == before ? s.cols() : -1;
    };
    const bool ok = s.wait_until([&] {
        // A negative at_row means the cursor's row, read afresh on each try because output may
        // still move it.
        if (at_row < 0) row = s.cursor().row;
        return s.row(row) == want && s.cursor().row == row && s.cursor().col == cursor_col();
    });
    if (ok) return ::testing::AssertionSuccess();
    return failed(s, "want row " + std::to_string(row) + " \"" + want + "\" with the cursor after \"" +
                         before + "\" (column " + std::to_string(cursor_col()) + ")");
}

bool reading_line(const PtySession& s) {
    const std::string& out = s.output();
    const std::size_t on = out.rfind(kPasteMarksOn);
    const std::size_t off = out.rfind(kPasteMarksOff);
    return on != std::string::npos && (off == std::string::npos || on > off);
}

::testing::AssertionResult at_prompt(PtySession& s) {
    if (s.wait_until([&] { return reading_line(s); })) return ::testing::AssertionSuccess();
    return failed(s, "the shell never read a line");
}

::testing::AssertionResult next_line(PtySession& s, std::string_view keys) {
    if (!s.wait_until([&] { return reading_line(s); })) return failed(s, "the shell was not reading a line");
    const std::size_t from = s.output().size();
    s.send(keys);
    const bool ok = s.wait_until([&] {
        // Wants the off mark first and then an on mark after it, which shows that the current line
        // ended and a new one began.
        const std::size_t off = s.output().find(kPasteMarksOff, from);
        return off != std::string::npos && marks_on_after(s, off);
    });
    if (ok) return ::testing::AssertionSuccess();
    return failed(s, "the shell did not come back for the next line");
}

::testing::AssertionResult program_started(PtySession& s) {
    // The shell's own group has its pid and a lost terminal gives -1, so anything else is a job
    // holding the terminal.
    if (s.wait_until([&] { return s.foreground() > 0 && s.foreground() != s.pid(); }))
        return ::testing::AssertionSuccess();
    return failed(s, "no program took the terminal");
}

::testing::AssertionResult program_at_rest(PtySession& s) {
    if (auto started = program_started(s); !started) return started;
    if (s.wait_until([&] { return group_asleep(s.foreground()); })) return ::testing::AssertionSuccess();
    return failed(s, "the program holding the terminal never came to rest");
}

::testing::AssertionResult program_waits_for_keys(PtySession& s) {
    if (auto started = program_started(s); !started) return started;
    const bool reads = s.wait_until([&] {
        // Read once per try so that both checks look at the same group even if the terminal
        // changes hands in between.
        const pid_t group = s.foreground();
        return group_asleep(group) && group_waits_for_input(group);
    });
    if (reads) return ::testing::AssertionSuccess();
    return failed(s, "the program holding the terminal never waited for a key");
}

::testing::AssertionResult back_at_prompt(PtySession& s, std::string_view keys) {
    if (auto started = program_started(s); !started) return started;
    const std::size_t from = s.output().size();
    s.send(keys);
    // Unlike next_line, this does not look for an off mark: a program already holds the terminal,
    // so a new on mark is enough.
    if (s.wait_until([&] { return marks_on_after(s, from); })) return ::testing::AssertionSuccess();
    return failed(s, "the shell did not come back for a line");
}

::testing::AssertionResult handled(PtySession& s) {
    if (s.wait_idle()) return ::testing::AssertionSuccess();
    return failed(s, "the program did not come to wait for the next key");
}

}  // namespace harness
