// What a Tab does with the candidates, as the pure functions that decide it: which sources a
// word asks, what the candidates share, and the choice for each mode and Tab.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/drives.h"
#include "complete/choice.h"
#include "complete/sources.h"
#include "complete/token.h"

namespace {

const Drives& drives() {
    static const Drives d;
    return d;
}

TEST(CompletionSources, EachWordAsksTheSourcesThatApplyInOrder) {
    struct Case {
        const char* line;
        std::vector<CandidateKind> asked;
    } cases[] = {
        {"", {CandidateKind::command, CandidateKind::file}},
        {"ls", {CandidateKind::command, CandidateKind::file}},
        {"echo x | gr", {CandidateKind::command, CandidateKind::file}},
        {"ls sr", {CandidateKind::file}},
        {"./scr", {CandidateKind::file}},  // a directory part: a path, not a command name
        {"echo $HO", {CandidateKind::variable}},
        {"$HO", {CandidateKind::variable}},
        {"set X=%PA", {CandidateKind::variable}},
        {"echo '$HO", {CandidateKind::file}},  // no variable in single quotes
    };
    for (const Case& c : cases) {
        const CompletionWord w = split_word(drives(), c.line, static_cast<int>(std::string(c.line).size()));
        std::vector<CandidateKind> asked;
        for (const Source* s : completion_sources())
            if (s->applies(w)) asked.push_back(s->kind);
        EXPECT_EQ(asked, c.asked) << c.line;
    }
}

CandidateSummary summary_of(const char* typed, const std::vector<const char*>& names) {
    CandidateSummary s(typed);
    s.begin_source();
    for (const char* n : names) s.add(n, CandidateKind::file);
    return s;
}

TEST(CandidateSummary, WhatEveryCandidateHasExactlyAfterTheTypedPart) {
    struct Case {
        const char* typed;
        std::vector<const char*> names;
        const char* continuation;
        const char* typed_text;  // what stands for the typed part
        const char* first;
    } cases[] = {
        {"al", {"alpine", "Alpha.txt"}, "p", "al", "Alpha.txt"},  // the first in sorted order
        {"", {"abc", "abd"}, "ab", "", "abc"},
        {"", {"abc", "xyz"}, "", "", "abc"},
        {"o", {"only"}, "nly", "o", "only"},
        {"a", {"abc", "ab"}, "b", "a", "ab"},
        {"ca", {"caf\xc3\xa9", "caf\xc3\xa8"}, "f", "ca", "caf\xc3\xa8"},  // never half of a character
        // Letter case is matched loosely but shared exactly: these part where the case does.
        {"dep", {"deploy-Prod.sh", "deploy-prod.sh"}, "loy-", "dep", "deploy-Prod.sh"},
        {"dep", {"deploy-A", "Deploy-a"}, "loy-", "dep", "deploy-A"},
        // What follows the typed part is shared; the typed part stays as typed.
        {"m", {"makefile", "Makefile"}, "akefile", "m", "makefile"},
        {"dep", {"DEPloy-a", "deploy-b"}, "loy-", "dep", "DEPloy-a"},
        {"kesvar_b", {"KESVAR_BETA", "KESVAR_BETTER"}, "ET", "KESVAR_B", "KESVAR_BETA"},
        {"kesvar_b", {"KESVAR_BETA", "kesvar_better"}, "", "kesvar_b", "KESVAR_BETA"},
        // Every script's case folds; each match is measured on the candidate's own bytes.
        {"NA\u00cf", {"nai\u0308ve-1.txt", "na\u00efve-2.txt"}, "ve-", "NA\u00cf", "nai\u0308ve-1.txt"},
        {"\u00df", {"\u1e9e-x1", "ss-x2"}, "-x", "\u00df", "\u1e9e-x1"},
        {"strass", {"Stra\u00dfe.txt", "STRASSE.md"}, "", "strass", "STRASSE.md"},  // e and E
        {"\u0434\u043e",
         {"\u0434\u043e\u043c-a", "\u0434\u043e\u043c-b"},
         "\u043c-",
         "\u0434\u043e",
         "\u0434\u043e\u043c-a"},
        {"\u0414\u041e",
         {"\u0434\u043e\u043c-a", "\u0434\u043e\u043c-b"},
         "\u043c-",
         "\u0434\u043e",
         "\u0434\u043e\u043c-a"},
    };
    for (const Case& c : cases) {
        const CandidateSummary s = summary_of(c.typed, c.names);
        EXPECT_EQ(s.continuation(), c.continuation) << c.typed;
        EXPECT_EQ(s.typed_text(), c.typed_text) << c.typed;
        EXPECT_EQ(s.first(), c.first) << c.typed;
        EXPECT_EQ(s.count(), c.names.size());
    }
    // The first source's candidates are offered first: its smallest is the first.
    CandidateSummary s("k");
    s.begin_source();
    s.add("kill", CandidateKind::command);
    s.begin_source();
    s.add("Kfile", CandidateKind::file);
    EXPECT_EQ(s.first(), "kill");
    EXPECT_EQ(s.first_kind(), CandidateKind::command);
}

TEST(CompletionChoice, ByCountModeAndTheTabBefore) {
    using K = ChoiceKind;
    using M = CompletionMode;
    struct Case {
        std::size_t count;
        bool shares_more;
        M mode;
        bool second_tab;
        K kind;
        bool bell;
        bool ambiguous;
    } cases[] = {
        {0, false, M::plain, false, K::nothing, false, false},
        {0, false, M::plain, true, K::nothing, false, false},
        {0, false, M::cycle, false, K::nothing, false, false},
        {1, false, M::plain, false, K::whole, false, false},
        {1, false, M::cycle, false, K::whole, false, false},
        {1, false, M::popup, true, K::whole, false, false},
        {2, true, M::plain, false, K::shared, true, true},
        {2, true, M::plain, true, K::list, false, true},
        {2, false, M::plain, false, K::nothing, true, true},
        {2, false, M::plain, true, K::list, false, true},
        {2, true, M::cycle, false, K::cycle, false, false},
        {2, false, M::cycle, true, K::cycle, false, false},
        {2, true, M::popup, false, K::popup, false, false},
        {2, false, M::popup, true, K::popup, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " candidates, shares more " << c.shares_more << ", mode "
                     << static_cast<int>(c.mode) << ", second Tab " << c.second_tab);
        const Choice got = choose(c.count, c.shares_more, c.mode, c.second_tab);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.bell, c.bell);
        EXPECT_EQ(got.ambiguous, c.ambiguous);
    }
}

TEST(CompletionChoice, PlacesACandidateAsItsKindIsInserted) {
    struct Case {
        const char* before;  // | the cursor
        const char* name;
        CandidateKind kind;
        const char* after;
    } cases[] = {
        {"ls -r|", "-rf", CandidateKind::file, "ls ./-rf |"},  // never an option
        {"-r|", "-rf", CandidateKind::command, "-rf |"},       // a command's name as it is
        {"ls sr|", "src/", CandidateKind::file, "ls src/|"},
        {"ls my|", "my file", CandidateKind::file, "ls \"my file\" |"},
        {"echo ${HO|", "HOME", CandidateKind::variable, "echo ${HOME}|"},
        {"cat b| x", "beta", CandidateKind::file, "cat beta |x"},
    };
    for (const Case& c : cases) {
        std::string line = c.before;
        const std::size_t at = line.find('|');
        line.erase(at, 1);
        const Inserted r = place_whole(split_word(drives(), line, static_cast<int>(at)), c.name, c.kind);
        std::string placed = r.line;
        placed.insert(static_cast<std::size_t>(r.cursor), "|");
        EXPECT_EQ(placed, c.after) << c.before;
    }
}

}  // namespace
