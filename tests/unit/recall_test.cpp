// Recall forms typed at the prompt, run through the dispatcher with a known history.
#include "interp/recall.h"

#include <gtest/gtest.h>

#include "tests/unit/language_fixture.h"

namespace {

class Recall : public LanguageTest {
protected:
    // A history whose entries are harmless shell commands.
    void seed(const std::vector<std::string>& entries) {
        for (const std::string& e : entries) shell_.history.add(e);
    }
};

TEST_F(Recall, EveryFormAndItsFailure) {
    struct Case {
        std::vector<std::string> history;
        std::string typed;
        std::string out;  // the echo and the command's own output
        std::string err;
    } cases[] = {
        {{"echo dir", "echo cd x"}, "!!", "echo cd x\ncd x\n\n", ""},
        {{"echo dir", "echo cd x"}, "!1", "echo dir\ndir\n\n", ""},
        {{"echo dir", "echo cd x"}, "!2", "echo cd x\ncd x\n\n", ""},
        {{"echo dir", "echo cd x"}, "!3", "", "no such previous command in history\n"},
        {{"echo dir", "echo cd x"}, "!0", "", "no such previous command in history\n"},
        {{"echo dir", "echo cd x"}, "!99999999999999999999", "", "no such previous command in history\n"},
        {{"echo dir"}, "!! /w", "echo dir /w\ndir /w\n\n", ""},
        {{"echo dir"}, "!1/p", "echo dir/p\ndir/p\n\n", ""},
        {{"echo dir"}, "!01", "echo dir\ndir\n\n", ""},
        {{"echo dir a", "echo dir b"}, "!ECHO DI", "echo dir b\ndir b\n\n", ""},
        {{"echo dir a", "echo dir b"}, "!echo dir a", "echo dir a\ndir a\n\n", ""},
        {{"echo dir a"}, "!echo dir a b", "", "no such previous command in history\n"},
        // Letter case is ignored in every script, over whole characters of the entry.
        {{"echo \u0434\u043e\u043c a", "echo \u0434\u043e\u043c b"},
         "!ECHO \u0414\u041e",
         "echo \u0434\u043e\u043c b\n\u0434\u043e\u043c b\n\n",
         ""},
        {{"echo nai\u0308ve"}, "!echo NA\u00cf", "echo nai\u0308ve\nnai\u0308ve\n\n", ""},
        {{"echo stra\u00dfe"}, "!echo STRASS", "echo stra\u00dfe\nstra\u00dfe\n\n", ""},
        {{"echo stra\u00dfe"}, "!echo stras", "", "no such previous command in history\n"},
        {{"echo \u0131"}, "!echo I", "", "no such previous command in history\n"},
        // A substitution is echoed before it runs, as every recall is.
        {{"echo cat a.a"}, "^a^b", "echo cbt a.a\ncbt a.a\n\n", ""},
        {{"echo cat x.a"}, "^.a", "echo cat x\ncat x\n\n", ""},
        {{" dir"}, "^^echo", "echo dir\ndir\n\n", ""},
        {{"echo x"}, "^zz^y", "", "no such previous command in history\n"},
    };
    for (const Case& c : cases) {
        reset();
        seed(c.history);
        const Output o = run({c.typed});
        EXPECT_EQ(o.out, c.out) << c.typed;
        EXPECT_EQ(o.err, c.err) << c.typed;
    }
}

TEST_F(Recall, TheRecallIsNotRecordedButWhatItRuns) {
    seed({"echo one", "echo two"});
    run({"!1", "!3"});
    EXPECT_EQ(history(), (std::vector<std::string>{"echo one", "echo two", "echo one"}));
}

TEST_F(Recall, ARecalledRecallFormDoesNotLoop) {
    // Stored as plain commands (typed while the history was empty, for instance); recalling
    // them must run them once as they are, never recall again.
    for (const char* entry : {"!!", "!1", "!!x", "^a^b", "!e"}) {
        reset();
        seed({entry});
        const Output o = run({"!!"});
        EXPECT_LT(o.out.size(), 200u) << entry;  // one echo and one run
    }
}

TEST_F(Recall, AnOverlongRecallIsRefused) {
    seed({"echo " + std::string(1000, 'x')});
    const Output o = run({"!!" + std::string(100, 'y')});
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("longer than 1024"), std::string::npos);
}

TEST_F(Recall, EmptyHistoryGoesDownTheOrder) {
    // With nothing to recall the line reaches the command processor, which fails on it.
    const Output o = run({"!!"});
    EXPECT_EQ(history(), (std::vector<std::string>{"!!"}));
    EXPECT_EQ(o.err.find("no such previous"), std::string::npos);
}

TEST_F(Recall, LastWordOfTheNewestEntry) {
    struct Case {
        std::string newest;
        std::string typed;
        std::string rebuilt;
    } cases[] = {
        {"echo copy a.txt b.txt", "echo $*", "echo b.txt"},
        {"echo copy a.txt b.txt", "echo $* more words", "echo b.txt"},
        {"echo copy \"a b\"", "echo $*", "echo \"a b\""},
    };
    for (const Case& c : cases) {
        reset();
        seed({c.newest});
        const Output o = run({c.typed});
        EXPECT_EQ(o.out.substr(0, c.rebuilt.size() + 1), c.rebuilt + "\n") << c.typed;
        EXPECT_EQ(history().back(), c.rebuilt) << c.typed;
    }
}

TEST_F(Recall, AnOverlongLastWordLineIsRefused) {
    const std::string last(1000, 'x');
    // 23 + 1 + 1000 characters fit a line exactly; one more does not.
    reset();
    seed({"echo " + last});
    run({std::string(23, 'e') + " $*"});
    EXPECT_EQ(history().back(), std::string(23, 'e') + " " + last);
    reset();
    seed({"echo " + last});
    const Output o = run({std::string(24, 'e') + " $*"});
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("longer than 1024 characters: not run"), std::string::npos) << o.err;
    EXPECT_EQ(history(), (std::vector<std::string>{"echo " + last}));
}

TEST_F(Recall, LastWordSubstitutionDoesNotLoop) {
    // The rebuilt line still holds "$*": as the command word, or as the last word recalled.
    for (const char* typed : {"$*", "a$*b x"}) {
        reset();
        seed({"echo a b"});
        const Output o = run({typed});
        EXPECT_LT(o.out.size(), 200u) << typed;
    }
    reset();
    seed({"echo $*"});
    EXPECT_LT(run({"echo $*"}).out.size(), 200u);
}

}  // namespace
