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

TEST(HistorySearch, OnlyAsciiLettersFold) {
    // As everywhere in the shell: A-Z fold onto a-z, other bytes compare as they are.
    const Views entries = {
        "gr\xc3\xbc\xc3\x9f"
        "e",
        "GR\xc3\x9c\xc3\x9f"
        "E"};
    HistoryFilter f(entries);
    EXPECT_EQ(filtered(f, "gr"), (std::vector<int>{0, 1}));
    EXPECT_EQ(filtered(f, "GR\xc3\xbc"), (std::vector<int>{0}));
}

}  // namespace
