// Grapheme clusters on a real terminal (libvterm): each cluster of the table moves, deletes and
// takes columns as one, in the line and in the completion popup, at the width the terminal
// draws it; word moves across CJK; long names and the count in list windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

constexpr int kCols = 60;

struct Sample {
    const char* what;
    const char* text;
};
// The clusters terminals and tables disagree on, and the plain ones around them.
const std::vector<Sample> kSamples = {
    {"CJK", "\u6F22"},
    {"emoji with a skin-tone modifier", "\U0001F44D\U0001F3FB"},
    {"ZWJ family", "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
    {"flag", "\U0001F1E9\U0001F1EA"},
    {"combining acute", "e\u0301"},
    {"hexagram U+4DC0", "\u4DC0"},
    {"heart with U+FE0F", "\u2764\uFE0F"},
};

SessionOptions options() {
    SessionOptions o;
    o.env["PROMPT"] = "> ";
    o.rows = 10;
    o.cols = kCols;
    return o;
}

// The column of the first cell of row r whose text is `text`, or -1.
int cell_col(const PtySession& s, int r, const std::string& text) {
    for (int c = 0; c < kCols; ++c)
        if (s.cell(r, c).text == text) return c;
    return -1;
}

TEST(UnicodeLine, EachClusterMovesDeletesAndTakesItsColumnsAsOne) {
    for (const Sample& k : kSamples) {
        SCOPED_TRACE(k.what);
        PtySession s(options());
        ASSERT_TRUE(s.wait_for(">"));
        const std::string c = k.text;
        s.send("echo A" + c + "B");
        const int r = 1;
        // Where the terminal drew B says how wide it drew the cluster; the cursor follows it.
        ASSERT_TRUE(s.wait_until([&] {
            return cell_col(s, r, "B") > 0 && s.cursor().col == cell_col(s, r, "B") + 1;
        })) << s.dump();
        const int width = cell_col(s, r, "B") - 8;
        EXPECT_GE(width, 1);
        s.send(keys::Left);
        EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == 8 + width; })) << s.dump();
        s.send(keys::Left);  // over the whole cluster, never into it
        EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == 8; })) << s.dump();
        s.send("Q");  // before the cluster, as the line holds it
        EXPECT_TRUE(s.wait_until([&] {
            return cell_col(s, r, "Q") == 8 && cell_col(s, r, "B") == 9 + width && s.cursor().col == 9;
        })) << s.dump();
        s.send(keys::Right);
        EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == 9 + width; })) << s.dump();
        s.send(keys::Backspace);  // the cluster goes whole
        EXPECT_TRUE(s.wait_until([&] { return s.row(r) == "> echo AQB" && s.cursor().col == 9; }))
            << s.dump();
        s.send(std::string(keys::Left) + c + keys::Enter);  // typed back in the middle
        EXPECT_TRUE(s.wait_until([&] { return s.row(r + 1) == "A" + c + "QB"; })) << s.dump();
    }
}

TEST(UnicodeLine, TypedClustersJoinWhatIsBeforeThem) {
    // A mark, a modifier or a joined pictograph typed after its base changes the cluster before
    // the cursor: one Left then goes back over all of it.
    for (const Sample& k : kSamples) {
        SCOPED_TRACE(k.what);
        PtySession s(options());
        ASSERT_TRUE(s.wait_for(">"));
        s.send("echo A");
        const std::string c = k.text;
        for (std::size_t i = 0; i < c.size();) {  // one code point at a time
            std::size_t n = 1;
            while (i + n < c.size() && (static_cast<unsigned char>(c[i + n]) & 0xC0) == 0x80) ++n;
            s.send(c.substr(i, n));
            ASSERT_TRUE(s.wait_until([&] { return s.unread_input() == 0; })) << s.dump();  // read on its own
            i += n;
        }
        s.send("B");
        ASSERT_TRUE(s.wait_until([&] {
            return cell_col(s, 1, "B") > 0 && s.cursor().col == cell_col(s, 1, "B") + 1;
        })) << s.dump();
        s.send(std::string(keys::Left) + keys::Left + "Q" + keys::Enter);
        EXPECT_TRUE(s.wait_until([&] { return s.row(2) == "AQ" + c + "B"; })) << s.dump();
    }
}

TEST(UnicodeLine, WordMovesTakeEveryScriptsLetters) {
    PtySession s(options());
    ASSERT_TRUE(s.wait_for(">"));
    s.send("echo \u65E5\u672C\u8A9E x");  // echo 日本語 x
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().col == 15; })) << s.dump();
    const std::vector<std::pair<const char*, int>> steps = {
        {keys::CtrlLeft, 14},  // x
        {keys::CtrlLeft, 7},   // 日本語, whole
        {keys::CtrlLeft, 2},   // echo
        {keys::CtrlRight, 7}, {keys::CtrlRight, 14},
    };
    for (const auto& [key, col] : steps) {
        s.send(key);
        EXPECT_TRUE(s.wait_until([&] { return s.cursor().col == col; })) << col << "\n" << s.dump();
    }
}

// The popup's frame: every interior row ends at the column of the top right corner, so each
// name took the columns the window gave it.
TEST(UnicodePopup, FrameStaysWholeAroundEveryCluster) {
    TempDir d;
    for (std::size_t i = 0; i < kSamples.size(); ++i)
        d.file("n" + std::to_string(i) + kSamples[i].text + "z");
    SessionOptions o = options();
    o.cwd = d.path();
    o.args = {"-q", "-w"};
    o.rows = 15;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">"));
    s.send(std::string("ls n") + keys::Tab);
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && s.screen().find("n6") != std::string::npos; }))
        << s.dump();
    ASSERT_TRUE(harness::handled(s));
    int top = -1, right = -1;
    for (int r = 0; r < 15 && top < 0; ++r)
        if ((right = cell_col(s, r, "\u2557")) >= 0) top = r;
    ASSERT_GE(top, 0) << s.dump();
    for (std::size_t i = 0; i < kSamples.size(); ++i) {
        SCOPED_TRACE(kSamples[i].what);
        const int r = top + 1 + static_cast<int>(i);
        EXPECT_NE(s.row(r).find("n" + std::to_string(i) + kSamples[i].text + "z"), std::string::npos)
            << s.dump();
        EXPECT_EQ(s.cell(r, right).text, "\u2551") << s.dump();
    }
    EXPECT_EQ(s.cell(top + 1 + static_cast<int>(kSamples.size()), right).text, "\u255D") << s.dump();
    s.send(keys::Esc);
}

TEST(UnicodePopup, LongNamesKeepTheirEndsAndTheFrameCounts) {
    TempDir d;
    const std::string stem = "report-of-the-quarterly-figures-for-the-whole-department-";
    for (int i = 1; i <= 12; ++i) d.file(stem + (i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    SessionOptions o = options();
    o.cwd = d.path();
    o.args = {"-q", "-w"};
    o.rows = 8;
    o.cols = 40;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">"));
    s.send(std::string("ls r") + keys::Tab);
    // Names differ only at their end: each keeps it, behind an ellipsis.
    // The frame is whole once its count is drawn, after the rows.
    ASSERT_TRUE(s.wait_until([&] {
        return s.alt_screen() && s.screen().find("06.txt") != std::string::npos &&
               s.screen().find("1/12") != std::string::npos;
    })) << s.dump();
    const std::string screen = s.screen();
    for (const char* end : {"\u2026e-department-01.txt", "\u2026e-department-06.txt"})
        EXPECT_NE(screen.find(end), std::string::npos) << end << "\n" << s.dump();
    EXPECT_NE(screen.find("1/12"), std::string::npos) << s.dump();  // 6 rows of 12
    s.send(keys::Up);                                               // wraps to the last
    EXPECT_TRUE(s.wait_until([&] {
        return s.screen().find("12/12") != std::string::npos &&
               s.screen().find("12.txt") != std::string::npos;
    })) << s.dump();
    s.send(keys::Esc);
}

TEST(UnicodePopup, EllipsisIsAsciiWithoutAUtf8Locale) {
    TempDir d;
    d.file(std::string(50, 'a') + "-one");
    d.file(std::string(50, 'a') + "-two");
    SessionOptions o = options();
    o.cwd = d.path();
    o.args = {"-q", "-w"};
    o.env["LC_ALL"] = "C";
    o.env["LANG"] = "C";
    o.cols = 30;
    PtySession s(o);
    ASSERT_TRUE(s.wait_for(">"));
    s.send(std::string("ls a") + keys::Tab);
    ASSERT_TRUE(s.wait_until([&] {
        return s.alt_screen() && s.screen().find("...aaaaaaaaa-one") != std::string::npos &&
               s.screen().find("...aaaaaaaaa-two") != std::string::npos;
    })) << s.dump();
    EXPECT_NE(s.screen().find("...aaaaaaaaa-two"), std::string::npos) << s.dump();
    EXPECT_EQ(s.screen().find("/2"), std::string::npos) << s.dump();  // both fit: no count
    s.send(keys::Esc);
}

}  // namespace
