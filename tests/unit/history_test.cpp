// The history store: what is recorded, the 50-row window, stepping and prefix search, listing.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty history.
class HistoryStore : public ::testing::Test {
protected:
    // Lines go through add, so its rules apply: seeding five lines may leave fewer than five rows.
    void seed(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) h.add(l);
    }
    std::vector<std::string> rows() const { return h.rows(); }

    History h;
};

TEST_F(HistoryStore, WhatIsStored) {
    seed({"x", "x", "y", "x", "X"});
    // Only a line equal to the one just before it is dropped: the second x goes, the x after y
    // stays, and X differs from x by case.
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "y", "x", "X"}));
    // After an add the cursor stands one past the newest row, so the first step back gives that
    // row.
    EXPECT_EQ(h.cursor(), h.size());
    h.add(std::string(kLineMax, 'a'));  // the longest line a row holds
    EXPECT_EQ(h.size(), 5);
    h.add(std::string(kLineMax + 1, 'b'));  // longer: not stored rather than cut
    EXPECT_EQ(h.size(), 5);
}

TEST_F(HistoryStore, TheFiftyFirstLinePushesOutTheFirst) {
    for (int i = 1; i <= kHistoryMax + 1; ++i) h.add("line " + std::to_string(i));
    ASSERT_EQ(h.size(), kHistoryMax);
    EXPECT_EQ(h[0], "line 2");
    EXPECT_EQ(h[kHistoryMax - 1], "line 51");
    EXPECT_EQ(h.cursor(), kHistoryMax);
}

TEST_F(HistoryStore, PlainStepsWrapAround) {
    seed({"x", "y", "z"});
    std::string line;
    std::vector<std::string> back;
    for (int i = 0; i < 4; ++i) {
        h.step_back(line, 0, 0, false);
        back.push_back(line);
    }
    // From cursor 3 the steps visit rows 2, 1 and 0, then wrap to 2.
    EXPECT_EQ(back, (std::vector<std::string>{"z", "y", "x", "z"}));
    h.rewind_cursor();  // a fresh line
    h.step_forward(line, 0, 0, false);
    EXPECT_EQ(line, "x");
    h.step_forward(line, 0, 0, false);
    EXPECT_EQ(line, "y");
    h.step_back(line, 0, 0, false);
    EXPECT_EQ(line, "x");
}

TEST_F(HistoryStore, PrefixSearchIgnoresCaseAndWraps) {
    seed({"dir", "cd x", "dir /w"});
    std::string line = "DI";
    // The second argument is the length of the prefix in bytes, the third that of the whole line.
    // A hit replaces the whole line, so the typed DI takes the entry's case.
    h.step_back(line, 2, 2, true);
    EXPECT_EQ(line, "dir /w");
    // The prefix is now the first two bytes of the entry just found; "cd x" is skipped on the way
    // to row 0.
    h.step_back(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir");
    h.step_back(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir /w");
    h.step_forward(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir");
    // No match: the text stays, the browse cursor does not move.
    const int at = h.cursor();
    line = "zzz";
    h.step_back(line, 3, 3, true);
    EXPECT_EQ(line, "zzz");
    EXPECT_EQ(h.cursor(), at);
    // An entry shorter than the prefix never matches.
    line = "dir /w/x";
    h.step_back(line, 8, 8, true);
    EXPECT_EQ(line, "dir /w/x");
    // The empty prefix (cursor at 0) matches every entry.
    line = "whatever";
    h.rewind_cursor();
    h.step_back(line, 0, 8, true);
    EXPECT_EQ(line, "dir /w");
}

TEST_F(HistoryStore, PrefixSearchFoldsEveryScript) {
    // All entries begin with "cat ", so what follows it decides each case. "STRASS" covers both
    // halves of the folded sharp s, while "stras" would cut it in two and finds nothing.
    seed({"cat \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2", "cat \u0414\u041e\u041c", "cat nai\u0308ve",
          "cat stra\u00dfe", "cat \u0131"});
    struct Case {
        std::string typed;
        std::string found;  // the typed text itself when nothing matches
    } cases[] = {
        {"CAT \u03a3\u038a", "cat \u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2"},
        {"cat \u0434\u043e", "cat \u0414\u041e\u041c"},
        {"cat NA\u00cf", "cat nai\u0308ve"},
        {"cat STRASS", "cat stra\u00dfe"},
        {"cat stras", "cat stras"},
        {"cat I", "cat I"},
    };
    for (const Case& c : cases) {
        h.rewind_cursor();
        std::string line = c.typed;
        // This counts bytes, not characters, and makes all of the typed text the prefix.
        const int n = static_cast<int>(line.size());
        h.step_back(line, n, n, true);
        EXPECT_EQ(line, c.found) << c.typed;
    }
}

TEST_F(HistoryStore, AnEmptyHistoryLeavesTheLineAlone) {
    std::string line = "typed";
    h.step_back(line, 5, 5, false);
    h.step_forward(line, 5, 5, true);
    EXPECT_EQ(line, "typed");
}

TEST_F(HistoryStore, ListingAndClearing) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    h.print();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The notice goes to standard error, so standard output holds nothing but entries.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no history\n");
    seed({"echo a", "cd b"});
    ::testing::internal::CaptureStdout();
    h.print();
    // Listed numbers start at 1, while h[0] is the first row.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\t[1]:\techo a\n\t[2]:\tcd b\n");
    h.clear();
    EXPECT_EQ(h.size(), 0);
    EXPECT_EQ(h.cursor(), 0);
    // The last row before clearing was also "cd b", so a leftover of it would make this add a
    // dropped duplicate.
    h.add("cd b");  // nothing to compare with after clearing
    EXPECT_EQ(h.size(), 1);
}

}  // namespace
