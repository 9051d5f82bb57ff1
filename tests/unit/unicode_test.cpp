// The Unicode model: where grapheme clusters begin and end, how each is shown and how wide it
// is, which width class it falls in, and the word-character predicate.
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using unicode::WidthClass;
using unicode::WidthKind;

struct Expect {
    std::size_t end;  // byte index after the cluster
    int width;
    WidthKind kind = WidthKind::kTable;
    std::string shown = "";  // "" when the cluster is shown as its own bytes
};

TEST(UnicodeClusters, BoundariesWidthsAndClasses) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<Expect> want;
    };
    const std::vector<Row> rows = {
        {"ascii", "ab", {{1, 1}, {2, 1}}},
        {"CJK", "漢字", {{3, 2}, {6, 2}}},
        {"Hangul jamo L V T", "\u1100\u1161\u11A8", {{9, 2}}},
        {"e + combining acute", "e\u0301x", {{3, 1}, {4, 1}}},
        {"thumbs up + skin tone", "👍🏻", {{8, 2, WidthKind::kEmojiModifier}}},
        {"skin tone alone", "\U0001F3FB", {{4, 2, WidthKind::kLoneModifier}}},
        {"ZWJ family", "👨‍👩‍👧", {{18, 2, WidthKind::kEmojiZwj}}},
        {"flag", "🇩🇪", {{8, 2, WidthKind::kFlag}}},
        {"two flags, a lone indicator",
         "🇩🇪🇫🇷🇮",
         {{8, 2, WidthKind::kFlag}, {16, 2, WidthKind::kFlag}, {20, 1, WidthKind::kLoneRegional}}},
        {"heart + VS16", "\u2764\uFE0F", {{6, 2, WidthKind::kEmojiPresentation}}},
        {"heart as text", "\u2764", {{3, 1}}},
        {"keycap", "1\uFE0F\u20E3", {{7, 2, WidthKind::kEmojiPresentation}}},
        {"VS15 on an emoji", "\u231A\uFE0E", {{6, 2, WidthKind::kTextPresentation}}},
        {"Yijing hexagram", "\u4DC0", {{3, 1, WidthKind::kDisputed}}},
        {"ambiguous", "\u00A1", {{2, 1, WidthKind::kAmbiguous}}},
        {"Unicode 15 emoji", "\U0001FAE8", {{4, 2, WidthKind::kRecentWide}}},
        {"controls",
         "\x01\x7f\x1b",
         {{1, 2, WidthKind::kTable, "^A"}, {2, 2, WidthKind::kTable, "^?"}, {3, 2, WidthKind::kTable, "^["}}},
        {"CR LF are two", "\r\n", {{1, 2, WidthKind::kTable, "^M"}, {2, 2, WidthKind::kTable, "^J"}}},
        {"mark after a control",
         "\x01\u0301",
         {{1, 2, WidthKind::kTable, "^A"}, {3, 1, WidthKind::kTable, " \u0301"}}},
        {"lone mark", "\u0301", {{2, 1, WidthKind::kTable, " \u0301"}}},
        {"C1 control", "\xc2\x85", {{2, 1, WidthKind::kAmbiguous, "\uFFFD"}}},
        {"bad bytes",
         "\xff\xc3",
         {{1, 1, WidthKind::kAmbiguous, "\uFFFD"}, {2, 1, WidthKind::kAmbiguous, "\uFFFD"}}},
        {"surrogate is three bad bytes",
         "\xed\xa0\x80",
         {{1, 1, WidthKind::kAmbiguous, "\uFFFD"},
          {2, 1, WidthKind::kAmbiguous, "\uFFFD"},
          {3, 1, WidthKind::kAmbiguous, "\uFFFD"}}},
        {"overlong slash",
         "\xc0\xaf",
         {{1, 1, WidthKind::kAmbiguous, "\uFFFD"}, {2, 1, WidthKind::kAmbiguous, "\uFFFD"}}},
        {"mark after a bad byte",
         "\xff\u0301",
         {{1, 1, WidthKind::kAmbiguous, "\uFFFD"}, {3, 1, WidthKind::kTable, " \u0301"}}},
        {"bidi override", "\u202Ex", {{3, 1, WidthKind::kAmbiguous, "\uFFFD"}, {4, 1}}},
        {"zero-width space", "\u200B", {{3, 1, WidthKind::kAmbiguous, "\uFFFD"}}},
    };
    for (const Row& r : rows) {
        const auto got = unicode::clusters(r.text);
        ASSERT_EQ(got.size(), r.want.size()) << r.name;
        std::size_t begin = 0;
        int total = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            const Expect& w = r.want[k];
            EXPECT_EQ(got[k].begin, begin) << r.name << " #" << k;
            EXPECT_EQ(got[k].end, w.end) << r.name << " #" << k;
            EXPECT_EQ(got[k].width, w.width) << r.name << " #" << k;
            EXPECT_EQ(got[k].cls.kind, w.kind) << r.name << " #" << k;
            EXPECT_EQ(got[k].shown, w.shown.empty() ? r.text.substr(begin, w.end - begin) : w.shown)
                << r.name << " #" << k;
            begin = w.end;
            total += w.width;
        }
        EXPECT_EQ(unicode::text_width(r.text), total) << r.name;
    }
}

TEST(UnicodeClusters, RecentCodePointsCarryTheirVersion) {
    EXPECT_EQ(unicode::cluster_at("\U0001FAE8", 0).cls, (WidthClass{WidthKind::kRecentWide, 150}));
    EXPECT_EQ(unicode::cluster_at("\U0001FAE8", 0).cls,
              unicode::cluster_at("\U0001FA75", 0).cls);  // both 15.0
    EXPECT_NE(unicode::cluster_at("\U0001FAE8", 0).cls, unicode::cluster_at("\U0001F972", 0).cls);  // 13.0
}

// Stepping forwards and backwards stops on the same boundaries, never inside a cluster; a
// position inside a cluster steps to that cluster's ends. The flags after the ASCII run check
// that regional indicators pair up from the start of the run, not from the position asked.
TEST(UnicodeBoundaries, StepOverWholeClusters) {
    const std::string s = "ab 👨‍👩‍👧 e\u0301🇩🇪🇫🇷\xff漢";
    const std::vector<std::size_t> stops = {0, 1, 2, 3, 21, 22, 25, 33, 41, 42, 45};
    ASSERT_EQ(s.size(), 45u);
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        EXPECT_EQ(unicode::next_boundary(s, stops[k]), stops[k + 1]) << stops[k];
        EXPECT_EQ(unicode::prev_boundary(s, stops[k + 1]), stops[k]) << stops[k + 1];
        EXPECT_EQ(unicode::floor_boundary(s, stops[k]), stops[k]);
        for (std::size_t inside = stops[k] + 1; inside < stops[k + 1]; ++inside) {
            EXPECT_EQ(unicode::floor_boundary(s, inside), stops[k]) << inside;
            EXPECT_EQ(unicode::next_boundary(s, inside), stops[k + 1]) << inside;
            EXPECT_EQ(unicode::prev_boundary(s, inside), stops[k]) << inside;
        }
    }
    EXPECT_EQ(unicode::prev_boundary(s, 0), 0u);
    EXPECT_EQ(unicode::next_boundary(s, s.size()), s.size());
    EXPECT_EQ(unicode::next_boundary(s, s.size() + 5), s.size());
    EXPECT_EQ(unicode::prev_boundary(s, s.size() + 5), 42u);
    EXPECT_EQ(unicode::next_boundary("", 0), 0u);
    EXPECT_EQ(unicode::prev_boundary("", 3), 0u);
}

TEST(UnicodeWords, LettersDigitsAndMarksOfEveryScript) {
    struct Row {
        const char* text;
        bool word;
    };
    const std::vector<Row> rows = {
        {"a", true},      {"Z", true},      {"7", true},       {"日", true}, {"ж", true},
        {"\u0663", true},  // Arabic-Indic 3
        {"\u00B2", true}, {"\u0301", true}, {"é", true},       {"ß", true},  {" ", false},
        {"-", false},     {"_", false},     {".", false},      {"/", false}, {"😀", false},
        {"\xff", false},  {"\x01", false},  {"\u3000", false},  // ideographic space
    };
    for (const Row& r : rows) EXPECT_EQ(unicode::is_word_cluster(r.text, 0), r.word) << r.text;
}

// Measured widths replace the table's for their class only; values a row cannot hold are
// ignored. What still needs measuring is one sample per unmeasured class, in text order.
TEST(UnicodeOverrides, MeasuredWidthsPerClass) {
    const std::string text = "a👍🏻b👨‍👩‍👧\u2764\uFE0Fx👍🏽\xff漢";
    unicode::WidthOverrides measured;
    EXPECT_EQ(unicode::text_width(text, &measured), 1 + 2 + 1 + 2 + 2 + 1 + 2 + 1 + 2);

    auto needs = unicode::needs_measurement(text, measured);
    ASSERT_EQ(needs.size(), 4u);
    EXPECT_EQ(needs[0].cls.kind, WidthKind::kEmojiModifier);
    EXPECT_EQ(needs[0].shown, "👍🏻");
    EXPECT_EQ(needs[1].cls.kind, WidthKind::kEmojiZwj);
    EXPECT_EQ(needs[2].cls.kind, WidthKind::kEmojiPresentation);
    EXPECT_EQ(needs[3].cls.kind, WidthKind::kAmbiguous);
    EXPECT_EQ(needs[3].shown, "\uFFFD");  // the sample is the shown form, never the raw byte

    measured[{WidthKind::kEmojiModifier, 0}] = 4;  // tmux draws the modifier apart
    measured[{WidthKind::kEmojiPresentation, 0}] = 1;
    measured[{WidthKind::kEmojiZwj, 0}] = 0;    // not a width a cluster can take: ignored
    measured[{WidthKind::kAmbiguous, 0}] = 20;  // ignored as well
    EXPECT_EQ(unicode::text_width(text, &measured), 1 + 4 + 1 + 2 + 1 + 1 + 4 + 1 + 2);
    needs = unicode::needs_measurement(text, measured);
    EXPECT_TRUE(needs.empty());
    EXPECT_EQ(unicode::cluster_at("漢", 0, &measured).width, 2);
}

}  // namespace
