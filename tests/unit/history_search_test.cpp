// What the Ctrl-R search offers and how its filter narrows and widens.
#include "editor/history_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using Views = std::vector<std::string_view>;

TEST(HistorySearch, EntriesAreNewestFirstEachOnce) {
    struct Case {
        const char* name;
        Lines session, saved, want;
    } cases[] = {
        {"nothing", {}, {}, {}},
        {"the session's only", {"a", "b", "a", "c"}, {}, {"c", "a", "b"}},
        {"saved only", {}, {"x", "y", "x"}, {"x", "y"}},
        {"the session's lines come before the saved ones",
         {"s1", "s2"},
         {"f1", "f2"},
         {"s2", "s1", "f2", "f1"}},
        {"a saved line the session has again is offered once, as the session's",
         {"f1", "new"},
         {"f1", "f2", "new"},
         {"new", "f1", "f2"}},
        {"case is not folded for duplicates", {"LS", "ls"}, {}, {"ls", "LS"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> got = search_entries(c.session, c.saved);
        EXPECT_EQ(Lines(got.begin(), got.end()), c.want) << c.name;
    }
}

std::vector<int> filtered(HistoryFilter& f, std::string_view query) {
    f.set_query(query);
    return f.matches();
}

TEST(HistorySearch, FilterNarrowsAndWidens) {
    const Views entries = {"make all", "ls -l", "Make Test", "cd /tmp", "grep MAKE x", "mak"};
    HistoryFilter f(entries);
    // Typed one key at a time, taken back, and replaced at once: each result is the same as a
    // fresh filter would give.
    const struct Step {
        const char* query;
        std::vector<int> want;
    } steps[] = {
        {"", {0, 1, 2, 3, 4, 5}}, {"m", {0, 2, 3, 4, 5}}, {"ma", {0, 2, 4, 5}}, {"mak", {0, 2, 4, 5}},
        {"make", {0, 2, 4}},      {"MAKE ", {0, 2, 4}},   {"make t", {2}},      {"make tx", {}},
        {"make t", {2}},          {"make", {0, 2, 4}},    {"l", {0, 1}},        {"ls", {1}},
        {"", {0, 1, 2, 3, 4, 5}}, {"/TMP", {3}},          {"k", {0, 2, 4, 5}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(filtered(f, s.query), s.want) << s.query;
        HistoryFilter fresh(entries);
        EXPECT_EQ(filtered(fresh, s.query), s.want) << "fresh: " << s.query;
    }
}

TEST(HistorySearch, AMatchNeverSpansTwoEntries) {
    // The first scan runs over all the text at once: the end of one entry and the start of the
    // next must not make a hit.
    const Views entries = {"ab", "cd", "abcd", "", "d"};
    HistoryFilter f(entries);
    EXPECT_EQ(filtered(f, "bc"), (std::vector<int>{2}));
    EXPECT_EQ(filtered(f, "d"), (std::vector<int>{1, 2, 4}));
    // Several hits in one entry count it once.
    const Views repeated = {"xx xx xx", "x"};
    HistoryFilter g(repeated);
    EXPECT_EQ(filtered(g, "x"), (std::vector<int>{0, 1}));
    EXPECT_EQ(filtered(g, "xx"), (std::vector<int>{0}));
}

TEST(HistorySearch, LettersOfEveryScriptFold) {
    // One case folding for every script; a hit begins and ends where characters of the entry do.
    const Views entries = {"gr\u00fc\u00dfe",
                           "GR\u00dc\u00dfE",
                           "cat stra\u00dfe.txt",
                           "cat strasse.txt",
                           "caf\u00e9",
                           "echo CAFE\u0301",
                           "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3",
                           "\u0434\u043e\u043c"};
    HistoryFilter f(entries);
    const struct Step {
        const char* query;
        std::vector<int> want;
    } steps[] = {
        {"gr", {0, 1}},
        {"GR\u00fc", {0, 1}},
        {"GR\u00dc\u00df", {0, 1}},
        {"GR\u00dcs", {}},  // one s of the sharp s's two
        {"GR\u00dcss", {0, 1}},
        {"stras", {3}},      // straße's sharp s would be cut in half...
        {"strass", {2, 3}},  // ... but the longer query matches it, narrowed from the shorter
        {"stra\u00dfe.", {2, 3}},
        {"caf\u00e9", {4, 5}},  // precomposed and decomposed alike
        {"cafe", {5}},          // the decomposed one has a plain "e"
        {"\u03c3\u03af\u03c3", {6}},
        {"\u03c6\u03bf\u03c2", {6}},  // a final sigma folds to sigma
        {"\u0414\u041e\u041c", {7}},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(filtered(f, step.query), step.want) << step.query;
        HistoryFilter fresh(entries);
        EXPECT_EQ(filtered(fresh, step.query), step.want) << "fresh: " << step.query;
    }
    // Typed one key at a time: each step narrows the one before.
    HistoryFilter typed(entries);
    for (const char* q : {"s", "st", "str", "stra", "stras"}) filtered(typed, q);
    EXPECT_EQ(filtered(typed, "strass"), (std::vector<int>{2, 3}));
    EXPECT_EQ(filtered(typed, "stras"), (std::vector<int>{3}));
}

}  // namespace
