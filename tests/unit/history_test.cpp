// The history store: what is recorded, the 50-row window, stepping and prefix search, listing.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"

namespace {

class History : public ::testing::Test {
protected:
    void SetUp() override {
        clear_history();
        toadd = true;
    }
    void TearDown() override {
        clear_history();
        toadd = true;
    }
    static void seed(const std::vector<std::string>& lines) {
        for (const std::string& l : lines) add_history(l);
    }
    static std::vector<std::string> rows() { return {histstr.begin(), histstr.begin() + curhist}; }
};

TEST_F(History, WhatIsStored) {
    seed({"x", "x", "y", "x", "X"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"x", "y", "x", "X"}));
    EXPECT_EQ(acthist, curhist);
    toadd = false;
    acthist = 1;
    add_history("z");
    EXPECT_EQ(curhist, 4);
    EXPECT_EQ(acthist, 1);
    toadd = true;
    add_history(std::string(kLineMax, 'a'));       // the longest line a row holds
    EXPECT_EQ(curhist, 5);
    add_history(std::string(kLineMax + 1, 'b'));   // longer: not stored rather than cut
    EXPECT_EQ(curhist, 5);
}

TEST_F(History, TheFiftyFirstLinePushesOutTheFirst) {
    for (int i = 1; i <= kHistoryMax + 1; ++i) add_history("line " + std::to_string(i));
    ASSERT_EQ(curhist, kHistoryMax);
    EXPECT_EQ(histstr[0], "line 2");
    EXPECT_EQ(histstr[kHistoryMax - 1], "line 51");
    EXPECT_EQ(acthist, kHistoryMax);
}

TEST_F(History, PlainStepsWrapAround) {
    seed({"x", "y", "z"});
    std::string line;
    std::vector<std::string> back;
    for (int i = 0; i < 4; ++i) {
        prev_history(line, 0, 0, false);
        back.push_back(line);
    }
    EXPECT_EQ(back, (std::vector<std::string>{"z", "y", "x", "z"}));
    acthist = curhist;   // a fresh line
    next_history(line, 0, 0, false);
    EXPECT_EQ(line, "x");
    next_history(line, 0, 0, false);
    EXPECT_EQ(line, "y");
    prev_history(line, 0, 0, false);
    EXPECT_EQ(line, "x");
}

TEST_F(History, PrefixSearchIgnoresCaseAndWraps) {
    seed({"dir", "cd x", "dir /w"});
    std::string line = "DI";
    prev_history(line, 2, 2, true);
    EXPECT_EQ(line, "dir /w");
    prev_history(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir");
    prev_history(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir /w");
    next_history(line, 2, static_cast<int>(line.size()), true);
    EXPECT_EQ(line, "dir");
    // No match: the text stays, the browse cursor does not move.
    const int at = acthist;
    line = "zzz";
    prev_history(line, 3, 3, true);
    EXPECT_EQ(line, "zzz");
    EXPECT_EQ(acthist, at);
    // An entry shorter than the prefix never matches.
    line = "dir /w/x";
    prev_history(line, 8, 8, true);
    EXPECT_EQ(line, "dir /w/x");
    // The empty prefix (cursor at 0) matches every entry.
    line = "whatever";
    acthist = curhist;
    prev_history(line, 0, 8, true);
    EXPECT_EQ(line, "dir /w");
}

TEST_F(History, AnEmptyHistoryLeavesTheLineAlone) {
    std::string line = "typed";
    prev_history(line, 5, 5, false);
    next_history(line, 5, 5, true);
    EXPECT_EQ(line, "typed");
}

TEST_F(History, ListingAndClearing) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    print_history();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no history\n");
    seed({"echo a", "cd b"});
    ::testing::internal::CaptureStdout();
    print_history();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\t[1]:\techo a\n\t[2]:\tcd b\n");
    clear_history();
    EXPECT_EQ(curhist, 0);
    EXPECT_EQ(acthist, 0);
    add_history("cd b");   // nothing to compare with after clearing
    EXPECT_EQ(curhist, 1);
}

}  // namespace
