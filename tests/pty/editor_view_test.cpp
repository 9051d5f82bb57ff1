// The line on a screen too small for it, and a completion that rewrites a line spanning rows:
// what the screen shows is the line, with the cursor where the editor has it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

SessionOptions options(int rows, int cols) {
    SessionOptions o;
    o.env["PROMPT"] = "> ";
    o.rows = rows;
    o.cols = cols;
    return o;
}

std::string alphabet(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// Row r of "> " + line wrapped at `cols`.
std::string line_row(const std::string& line, int r, int cols) {
    const std::string all = "> " + line;
    const auto from = static_cast<std::size_t>(r * cols);
    return from < all.size() ? all.substr(from, static_cast<std::size_t>(cols)) : "";
}

// Waits until the screen, from screen row `top` on, shows the rows of "> " + `marked` (the
// line with '^' where the cursor stands) starting at the line's row `first`, as many as the
// screen has; and the cursor at the '^'.
::testing::AssertionResult shows(PtySession& s, int rows, int cols, int top, int first,
                                 const std::string& marked) {
    const std::size_t caret = marked.find('^');
    const std::string line = marked.substr(0, caret) + marked.substr(caret + 1);
    const int at = 2 + static_cast<int>(caret);
    const int total = (2 + static_cast<int>(line.size())) / cols + 1;
    const bool ok = s.wait_until(
        [&] {
            for (int r = top; r < rows && first + r - top < total; ++r)
                if (s.row(r) != line_row(line, first + r - top, cols)) return false;
            return s.cursor().row == top + at / cols - first && s.cursor().col == at % cols;
        },
        3000);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "want \"" << marked << "\" from line row " << first << " at screen row " << top << "\n"
           << s.dump();
}

// A line of eight rows on a screen of five: the view follows the cursor to either end of the
// line, and an edit at either end shows there.
TEST(EditorView, LineTallerThanTheScreen) {
    constexpr int kRows = 5, kCols = 20;
    PtySession s(options(kRows, kCols));
    ASSERT_TRUE(s.wait_for(">"));
    std::string line = alphabet(150);  // with the prompt 152 columns: rows 0 to 7
    s.send(line);
    // The last five rows, the cursor on the bottom one.
    EXPECT_TRUE(shows(s, kRows, kCols, 0, 3, line + "^"));
    s.send(keys::Home);  // the screen goes back to the line's first row
    EXPECT_TRUE(shows(s, kRows, kCols, 0, 0, "^" + line));
    s.send("X");
    line.insert(0, "X");
    EXPECT_TRUE(shows(s, kRows, kCols, 0, 0, "X^" + line.substr(1)));
    s.send(keys::End);
    EXPECT_TRUE(shows(s, kRows, kCols, 0, 3, line + "^"));
    // Deleting back over a row boundary: the line is a row shorter and all of its last five
    // rows are in view again.
    for (int i = 0; i < 14; ++i) s.send(keys::Backspace);
    line.resize(line.size() - 14);  // 139 with the prompt: rows 0 to 6
    EXPECT_TRUE(shows(s, kRows, kCols, 0, 2, line + "^"));
    // Typing near the end makes the line a row longer again; the cursor's row stays in view.
    s.send(std::string(keys::Left) + keys::Left + "YZ");
    line.insert(line.size() - 2, "YZ");  // 141 with the prompt: the cursor on row 6 of 0 to 7
    EXPECT_TRUE(
        shows(s, kRows, kCols, 0, 2, line.substr(0, line.size() - 2) + "^" + line.substr(line.size() - 2)));
    // The line the shell runs is the line shown.
    s.send(std::string(keys::Home) + "echo " + keys::Enter);
    const std::string tail = line.substr(line.size() / kCols * kCols);
    EXPECT_TRUE(s.wait_until([&] {
        for (int r = 0; r < s.cursor().row; ++r)
            if (s.row(r) == tail && s.row(s.cursor().row) == ">") return true;
        return false;
    })) << s.dump();
}

// Completions that rewrite a line wider than the screen, in the middle of the line: the tail
// moves across the row boundaries each time, both ways, and the key that ends a cycle goes into
// the line where it stands.
TEST(EditorView, CompletionRewritesAWrappedLine) {
    constexpr int kRows = 10, kCols = 20;
    const std::string tail = " " + alphabet(30);
    struct Step {
        std::string keys;
        std::string want;  // the line, '^' at the cursor
    };
    struct Case {
        const char* name;
        const char* mode;
        std::vector<Step> steps;
    };
    std::string back;  // the cursor to the tail's start
    for (std::size_t i = 0; i < tail.size(); ++i) back += keys::Left;
    const std::vector<Case> cases = {
        {"plain",
         "-q",
         {{"echo cand_a" + tail + back, "echo cand_a^" + tail},
          {keys::Tab, "echo cand_a_long_name_one ^" + tail.substr(1)},
          {"Z", "echo cand_a_long_name_one Z^" + tail.substr(1)}}},
        {"cycling",
         "-t",
         {{"echo ca" + tail + back, "echo ca^" + tail},
          {keys::Tab, "echo cand_a_long_name_one ^" + tail.substr(1)},
          {keys::Tab, "echo cand_b ^" + tail.substr(1)},
          {keys::Tab, "echo cand_a_long_name_one ^" + tail.substr(1)},
          {"Z", "echo cand_a_long_name_one Z^" + tail.substr(1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.file("cand_a_long_name_one");
        d.file("cand_b");
        SessionOptions o = options(kRows, kCols);
        o.cwd = d.path();
        o.args = {"-q", c.mode};
        PtySession s(o);
        ASSERT_TRUE(s.wait_for(">"));
        for (const Step& step : c.steps) {
            s.send(step.keys);
            ASSERT_TRUE(shows(s, kRows, kCols, 1, 0, step.want))
                << "after " << testing::PrintToString(step.keys);
        }
        // The line the shell runs is the line shown.
        std::string line = c.steps.back().want;
        line.erase(line.find('^'), 1);
        s.send(keys::Enter);
        const std::string out = line.substr(5);
        EXPECT_TRUE(s.wait_until([&] {
            for (int r = 1; r + 1 < kRows; ++r)
                if (s.row(r) == out.substr(0, kCols) && s.row(r + 1) == out.substr(kCols, kCols)) return true;
            return false;
        })) << s.dump();
    }
}

}  // namespace
