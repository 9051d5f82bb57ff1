// The Unicode model: where grapheme clusters begin and end, how each is shown and how wide it
// is, which width class it falls in, and the word-character predicate.
#include "base/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// One case folding for every script: which texts fold alike. Decomposed and precomposed
// letters are one; compatibility forms and letters that differ by more than case are not.
TEST(UnicodeFold, TextsThatDifferOnlyInCaseFoldAlike) {
    struct Row {
        const char* name;
        std::string a, b;
        bool alike;
    };
    const std::vector<Row> rows = {
        {"ASCII", "Makefile", "MAKEFILE", true},
        {"accented Latin", "NA\u00cfVE", "na\u00efve", true},
        {"decomposed and precomposed", "NAI\u0308VE", "na\u00efve", true},
        {"Greek tonos and final sigma", "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3",
         "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2", true},
        {"Cyrillic", "\u0414\u041e\u041c", "\u0434\u043e\u043c", true},
        {"sharp s is ss", "stra\u00dfe", "STRASSE", true},
        {"capital sharp s is ss", "\u1e9e", "ss", true},
        {"dotted capital I is i with a dot above", "\u0130", "i\u0307", true},
        {"dotted capital I is not i", "\u0130", "i", false},
        {"dotless i is not I", "\u0131", "I", false},
        {"Kelvin sign is k", "\u212a", "k", true},
        {"a ligature case-folds", "\ufb01le", "FILE", true},
        {"superscript two is not two", "x\u00b2", "x2", false},
        {"an accent is not case", "cafe", "caf\u00e9", false},
        {"bytes that are not UTF-8 stay themselves", "a\xff\xc3", "A\xff\xc3", true},
        {"a cut-off character is not the whole one", "caf\xc3", "caf\u00e9", false},
        {"controls are kept", "a\x01\x7f", "A\x01\x7f", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(unicode::fold(r.a) == unicode::fold(r.b), r.alike) << r.name;
        EXPECT_EQ(unicode::fold_compare(r.a, r.b) == 0, r.alike) << r.name;
    }
    EXPECT_EQ(unicode::fold("Hello, World! 123"), "hello, world! 123");  // ASCII: A-Z only
    EXPECT_EQ(unicode::fold(""), "");
}

// A typed beginning matches a text over whole characters of the text: the match's length is
// the text's own bytes, which may be more or fewer than the typed part's.
TEST(UnicodeFold, BeginningsMatchOverWholeCharacters) {
    constexpr std::size_t kNone = unicode::kNoMatch;
    struct Row {
        std::string text, typed;
        std::size_t bytes;  // of text
    };
    const std::vector<Row> rows = {
        {"Makefile", "make", 4},
        {"na\u00efve.txt", "NA\u00cf", 4},
        {"nai\u0308ve.txt", "NA\u00cf", 5},  // decomposed: one byte more
        {"na\u00efve.txt", "nai\u0308", 4},
        {"stra\u00dfe", "STRASS", 6},
        {"STRASSE", "stra\u00df", 6},
        {"stra\u00dfe", "stras", kNone},  // would end inside the sharp s
        {"\u1e9e-x", "\u00df-", 4},
        {"\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2", "\u03a3\u038a\u03a3", 6},
        {"caf\u00e9", "cafe", kNone},
        {"cafe\u0301", "cafe", 4},  // the accent is a character of its own here
        {"\u0130zmir", "i", kNone},
        {"\u0130zmir", "\u0130", 2},
        {"\u0131l\u0131k", "I", kNone},
        {"\u212aelvin", "k", 3},
        {"ab", "abc", kNone},
        {"anything", "", 0},
        {"caf\u00e9", "caf\xc3", kNone},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(unicode::folded_prefix(r.text, unicode::fold(r.typed)), r.bytes)
            << r.text << " / " << r.typed;
        EXPECT_EQ(unicode::starts_folded(r.text, r.typed), r.bytes != kNone) << r.text << " / " << r.typed;
        // Every match is also a beginning of the text's fold; "stras" begins "straße"'s too.
        if (r.bytes != kNone) {
            EXPECT_TRUE(unicode::fold_begins_with(r.text, unicode::fold(r.typed))) << r.text;
        }
    }
    EXPECT_TRUE(unicode::fold_begins_with("stra\u00dfe", "stras"));
    EXPECT_FALSE(unicode::fold_begins_with("stra\u00dfe", "strat"));
}

TEST(UnicodeFold, ContainsCommonBeginningsAndOrder) {
    struct Contains {
        std::string text, query;
        bool found;
    } const contains[] = {
        {"git commit -m 'CAF\u00c9 au lait'", "caf\u00e9", true},
        {"caf\u00e9", "e", false},  // no "e" in it, only an "é"
        {"stra\u00dfe 1", "SS", true},
        {"tra\u00dfe 1", "s", false},  // only the sharp s's fold holds an s
        {"stra\u00dfe", "sse", true},
        {"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3", "\u03c6\u03bf\u03c2", true},
        {"ls /ETC", "/etc", true},
        {"anything", "", true},
    };
    for (const Contains& c : contains) {
        const std::string text_fold = unicode::fold(c.text);
        EXPECT_EQ(unicode::folded_contains(c.text, text_fold, unicode::fold(c.query)), c.found)
            << c.text << " / " << c.query;
    }

    // Beginnings of the first text that fold like one of the second, in the first's bytes.
    using V = std::vector<std::size_t>;
    EXPECT_EQ(unicode::common_folded_beginnings("README.md", "readme.txt"), (V{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(unicode::common_folded_beginnings("s\u00dfx", "\u00dfsy"), (V{0, 3}));  // "sß" and "ßs"
    EXPECT_EQ(unicode::common_folded_beginnings("nai\u0308ve", "NA\u00cfVE!"), (V{0, 1, 2, 5, 6, 7}));
    const unicode::CommonBeginning naive = unicode::common_folded_beginning("nai\u0308ve", "NA\u00cfVE!");
    EXPECT_EQ(naive.a, 7u);
    EXPECT_EQ(naive.b, 6u);
    EXPECT_EQ(unicode::common_folded_beginning("abc", "xbc").a, 0u);

    // The head of a fold, folding no more than it needs.
    char head[8];
    EXPECT_EQ(std::string(head, unicode::fold_head("\u1e9eTRASSE-lang", head, 8)), "sstrasse");
    EXPECT_EQ(std::string(head, unicode::fold_head("\u0130Z", head, 8)), "i\u0307z");
    EXPECT_EQ(std::string(head, unicode::fold_head("\u03a3\u038a\u03a3\u03a5", head, 8)),
              std::string("\u03c3\u03b9\u0301\u03c3\u03c5").substr(0, 8));

    // Sorting by the fold: case apart, accented letters beside their base letter.
    std::vector<std::string> v = {"zebra",      "\u00c4pfel", "apple",     "Banana",
                                  "\u03c9mega", "\u03a9MEGA", "\u00e4pfel"};
    std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        return unicode::fold_compare(a, b) < 0;
    });
    EXPECT_EQ(v, (std::vector<std::string>{"apple", "\u00c4pfel", "\u00e4pfel", "Banana", "zebra",
                                           "\u03c9mega", "\u03a9MEGA"}));
}

}  // namespace
