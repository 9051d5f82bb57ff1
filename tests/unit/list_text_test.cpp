// What list windows show of their items: names shortened in the middle so that their ends stay
// apart, widths of grapheme clusters as measured, and the count on the frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/chooser.h"
#include "terminal/window.h"

namespace {

using unicode::WidthKind;

class ListText : public testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("LC_CTYPE");
        ::unsetenv("LANG");
        ::setenv("LC_ALL", "C.UTF-8", 1);
    }
};

TEST_F(ListText, LongNamesLoseTheirMiddle) {
    struct Row {
        const char* text;
        int width;
        const char* shown;
    };
    const std::vector<Row> rows = {
        {"short", 8, "short   "},  // fits: padded
        {"exactly8", 8, "exactly8"},
        {"report-2024-01.txt", 10, "repo\u20261.txt"},  // the end gets the larger half
        {"report-2024-02.txt", 10, "repo\u20262.txt"},  // and keeps apart what differs there
        {"\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57", 7,
         "\u6F22\u5B57\u2026\u5B57"},  // wide: the start takes what is left
        {"ab\U0001F468\u200D\U0001F469\u200D\U0001F467cdefgh", 8, "ab\u2026efgh "},  // never inside a cluster
        {"abcdef", 2, "ab"},  // no room for a mark: cut
    };
    for (const Row& r : rows) EXPECT_EQ(wm_shorten(r.text, r.width), r.shown) << r.text << " in " << r.width;
}

TEST_F(ListText, AsciiEllipsisWithoutAUtf8Locale) {
    ::setenv("LC_ALL", "C", 1);
    EXPECT_EQ(wm_shorten("report-2024-01.txt", 10), "rep....txt");
    EXPECT_EQ(wm_shorten("abcd", 4), "abcd");
}

TEST_F(ListText, MeasuredWidthsReachTheWindow) {
    const std::string thumb = "\U0001F44D\U0001F3FB";
    unicode::WidthOverrides measured;
    EXPECT_EQ(wm_text_width("a" + thumb, &measured), 3);
    measured[{WidthKind::kEmojiModifier, 0}] = 4;  // drawn apart, as tmux does
    EXPECT_EQ(wm_text_width("a" + thumb, &measured), 5);
    EXPECT_EQ(wm_fit("a" + thumb + "b", 4, &measured), "a   ");  // the cluster does not fit whole
    EXPECT_EQ(wm_text_width("e\u0301\u4DC0"), 2);  // a mark joins its base; U+4DC0 narrow by the table
    measured[{WidthKind::kDisputed, 1}] = 2;       // and wide where the terminal says so
    EXPECT_EQ(wm_text_width("e\u0301\u4DC0", &measured), 3);
    EXPECT_EQ(wm_text_width("a\x7f\xff"), 3);  // DEL and a bad byte: one '?' each
}

TEST(ListLabel, CountOnlyWhenNotEveryItemFits) {
    struct Row {
        int selected, n, height;
        const char* label;
    };
    const std::vector<Row> rows = {
        {0, 5, 5, ""}, {4, 5, 10, ""}, {0, 6, 5, "1/6"}, {11, 66, 20, "12/66"}, {65, 66, 1, "66/66"},
    };
    for (const Row& r : rows) EXPECT_EQ(list_label(r.selected, r.n, r.height), r.label);
}

}  // namespace
