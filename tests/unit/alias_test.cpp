/*
 * Checks aliases at two levels: the pure functions that split a definition and expand a text are
 * run over tables of inputs, then whole command lines go through a shell to check what the alias
 * commands print, store and record. The command tests run their lines in order against one shell,
 * so an alias defined early in a list is still there for the lines after it. Their expected output
 * is one string joining what the successive commands printed.
 */
#include "interp/alias.h"

#include <gtest/gtest.h>

#include "tests/unit/language_fixture.h"

namespace {

// The highest reference filled decides what is appended: with "x %9" and eleven words, %9 becomes
// 9, words 10 and 11 follow, and 1 to 8 are dropped. A reference with no word to take leaves only
// its percent sign and uses up nothing, so "echo %3" with two words gives "echo % a.c b.c".
TEST(AliasExpansion, SubstitutesArgumentsAndAppendsTheRest) {
    struct Case {
        const char* text;
        const char* args;
        const char* expected;
    } cases[] = {
        // The words a.c and b.c against every kind of reference.
        {"cc %1", " a.c b.c", "cc a.c b.c"},
        {"cc %2", " a.c b.c", "cc b.c"},
        {"cc %2 %1", " a.c b.c", "cc b.c a.c"},
        {"echo 100%%", " a.c b.c", "echo 100% a.c b.c"},
        {"echo %3", " a.c b.c", "echo % a.c b.c"},
        {"echo %0x", " a.c", "echo %x a.c"},
        {"echo 5%", " a.c", "echo 5% a.c"},
        {"cc %1%1", "  a.c", "cc a.ca.c"},
        // Words as sh reads them: blanks and tabs separate; quotes keep a word whole and stay.
        {"cc %2", " a\tb c", "cc b c"},
        {"cp %1 %1.bak", " 'a b;id' x", "cp 'a b;id' 'a b;id'.bak x"},
        {"cc %2", " \"a b\" 'c d' e\\ f", "cc 'c d' e\\ f"},
        // No arguments: the text as stored, references and all.
        {"epm %1", "", "epm %1"},
        {"epm %1", "   ", "epm %1"},
        // No reference: the arguments as typed, their leading blanks included.
        {"dir /w", "  src", "dir /w   src"},
        // More words than the ten places of the old argument list.
        {"x %1", " 1 2 3 4 5 6 7 8 9 10 11 12", "x 1 2 3 4 5 6 7 8 9 10 11 12"},
        {"x %9", " 1 2 3 4 5 6 7 8 9 10 11", "x 9 10 11"},
    };
    for (const Case& c : cases) {
        // A refused expansion has no value; the placeholder makes it fail as a readable mismatch.
        EXPECT_EQ(alias_expansion(c.text, c.args).value_or("<refused>"), c.expected)
            << "text '" << c.text << "' args '" << c.args << "'";
    }
}

// The limit applies to the result, not to what was typed: 600 letters used twice make 1203
// characters and are refused, used once they make 602 and pass.
TEST(AliasExpansion, RefusesALineLongerThanTheLimit) {
    const std::string word(600, 'w');
    EXPECT_FALSE(alias_expansion("e %1 %1", " " + word).has_value());
    EXPECT_TRUE(alias_expansion("e %1", " " + word).has_value());
    // One character for "e" and one for the blank put before the arguments leave kLineMax - 2, so
    // this line lands exactly on the limit, which is still accepted.
    const std::string exact(kLineMax - 2, 'x');
    EXPECT_EQ(alias_expansion("e", exact)->size(), kLineMax);
    EXPECT_FALSE(alias_expansion("e", exact + "y").has_value());
}

// The name ends at the first blank or equals sign, but not at a tab. Blanks around one equals sign
// are skipped and a second one belongs to the text, so "ll ==x" gives "=x".
TEST(AliasDefinition, SeparatorsAndTexts) {
    struct Case {
        const char* rest;
        const char* name;
        const char* text;
    } cases[] = {
        {"ll=dir /w", "ll", "dir /w"},
        {"ll dir /w", "ll", "dir /w"},
        {"ll = dir /w", "ll", "dir /w"},
        {"ll =dir /w", "ll", "dir /w"},
        {"ll   =   dir  /w", "ll", "dir  /w"},
        {"ll ==x", "ll", "=x"},
        {"ll= =x", "ll", "=x"},
        {"ll =", "ll", ""},
        {"ll", "ll", ""},
        {"=x", "", "x"},
        {"ll\tdir", "ll\tdir", ""},
        {"e = echo \"a b\" %1 ~/x", "e", "echo \"a b\" %1 ~/x"},
    };
    for (const Case& c : cases) {
        const Alias a = parse_alias_definition(c.rest);
        EXPECT_EQ(a.name, c.name) << c.rest;
        EXPECT_EQ(a.text, c.text) << c.rest;
    }
}

// Each test gets a fresh shell_, but successive run() calls within a test share it.
class AliasCommand : public LanguageTest {};

TEST_F(AliasCommand, DefineShowListReplaceRemove) {
    // Names match whatever their case, and a lookup prints the name as asked for. "alias ll =" has
    // no text, so it shows the alias instead of emptying it.
    auto o = run({"alias", "alias ll = dir", "alias LL", "alias ll = ls", "alias x=y", "alias", "alias nope",
                  "alias ll =", "unalias LL", "alias"});
    EXPECT_EQ(o.out,
              "no aliases defined\n"
              "LL = dir\n"
              "ll = ls\n"
              "x = y\n"
              "no such alias: 'nope'\n"
              "ll = ls\n"
              "x = y\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(AliasCommand, UnaliasMessagesAndTheLastOne) {
    // The missing keyword is reported even with no aliases defined. Removing a ignores the extra
    // word and prints nothing, as does clearing an empty list.
    auto o = run({"unalias x", "unalias", "alias a b", "unalias b", "unalias a extra", "alias", "clear alias",
                  "clear alias"});
    EXPECT_EQ(o.out,
              "no aliases defined\n"
              "unalias <keyword>\n"
              "no such alias: 'b'\n"
              "no aliases defined\n");
    EXPECT_TRUE(shell_.aliases.empty());
}

// "alias -w" with no name writes the start-up settings file (tested through the program, with
// a HOME of its own); with no aliases it writes nothing either.
TEST_F(AliasCommand, WriteWithoutAliasesCreatesNoFile) {
    const std::string path = ::testing::TempDir() + "/kes-alias-none";
    // A file left by an earlier run would make the check below fail.
    std::remove(path.c_str());
    auto o = run({"alias -w " + path, "alias -w"});
    EXPECT_EQ(o.out, "no aliases defined\nno aliases defined\n");
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(AliasCommand, ExpansionEchoesRunsAndRecordsOnlyTheTypedLine) {
    auto o = run({"alias e = echo [%1] %2", "e a b c"});
    // The expanded line is echoed first, then comes the command's own output.
    EXPECT_EQ(o.out, "echo [a] b c\n[a] b c\n\n");
    EXPECT_EQ(history(), (std::vector<std::string>{"alias e = echo [%1] %2", "e a b c"}));
    // Afterwards lines record again and the alias expands again.
    EXPECT_EQ(run({"e z w"}).out, "echo [z] w\n[z] w\n\n");
    EXPECT_EQ(history().back(), "e z w");
}

TEST_F(AliasCommand, QuietDoesNotEchoAndAnAliasNeverNests) {
    shell_.options.show_credits = false;
    // The inner word is not expanded again: it reaches the command processor as "b".
    auto o = run({"alias a = b x", "alias b = echo no", "a"});
    EXPECT_EQ(o.out.find("no"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("b"), std::string::npos) << o.err;
}

TEST_F(AliasCommand, ABuiltinWordIsNeverExpandedAndABackslashSkipsTheAlias) {
    // The echo of expansions is left on here, so a wrongly expanded alias would show in the output
    // too.
    auto o = run({"alias cd = echo nope", "alias echo = echo aliased", "cd", "\\echo plain"});
    EXPECT_EQ(o.out.find("nope"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("plain\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("aliased"), std::string::npos) << o.out;
}

TEST_F(AliasCommand, AnEmptyNameIsListedButNeverInvoked) {
    shell_.options.show_credits = false;
    auto o = run({"alias =echo empty-name-ran", "alias", "\"\"", "\"\" x"});
    const std::string listing = " = echo empty-name-ran\n";
    ASSERT_EQ(o.out.substr(0, listing.size()), listing) << o.out;
    // The search starts after the listing, which itself contains the text.
    EXPECT_EQ(o.out.find("empty-name-ran", listing.size()), std::string::npos) << o.out;
}

TEST_F(AliasCommand, AnOverlongExpansionIsRefusedNotCut) {
    shell_.options.show_credits = false;
    const std::string word(700, 'w');
    // The typed line is only 702 characters; the expansion would be 1410.
    auto o = run({"alias e = echo %1 %1 ran", "e " + word});
    EXPECT_EQ(o.out.find("ran"), std::string::npos);
    EXPECT_NE(o.out.find("longer than 1024"), std::string::npos) << o.out;
}

}  // namespace
