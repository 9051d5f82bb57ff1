// Text and path helpers: the whitespace set, the quote rules of the token routines, the
// directory test and the sort order.
#include "base/util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/drives.h"
#include "tests/harness/run_shell.h"

namespace {

TEST(Util, TrimmingUsesExactlyTheSixWhitespaceCharacters) {
    struct Case {
        std::string in, left, right;
    } cases[] = {
        {"   cd  ", "cd  ", "   cd"},
        {"\t\t", "", ""},
        {"", "", ""},
        {"x \t ", "x \t ", "x"},
        {"a   ", "a   ", "a"},
        {"\n\v\f\r x", "x", "\n\v\f\r x"},
        // Bytes 128 to 255 and other controls are never whitespace.
        {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},
        {"\x1cx\x1c", "\x1cx\x1c", "\x1cx\x1c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(left_just(c.in), c.left) << c.in;
        EXPECT_EQ(right_trim(c.in), c.right) << c.in;
    }
}

TEST(Util, QuotesAndSpaceCounts) {
    std::string s = "no quotes";
    rid_quotes(s);
    EXPECT_EQ(s, "no quotes");
    s = "\"\"\"";
    rid_quotes(s);
    EXPECT_EQ(s, "");
    s = "\"a b\" c\"";
    rid_quotes(s);
    EXPECT_EQ(s, "a b c");
    EXPECT_EQ(odd_quote(""), 0);
    EXPECT_EQ(odd_quote("\"a\"\""), 1);
    EXPECT_EQ(odd_quote("\"a\""), 0);
    EXPECT_EQ(ridspace_count("set\t"), 4);  // a tab counts like a letter
    EXPECT_EQ(ridspace_count("  "), 0);
    EXPECT_EQ(ridspace_count("set  "), 3);
}

TEST(Util, FirstToken) {
    struct Case {
        std::string line, token;
    } cases[] = {
        {"   cd  x", "cd"},
        {"\"my dir\" more words", "my dir"},
        {"\"\" rest", ""},
        {"\"x", ""},  // too short for an unclosed quote: nothing written
        {"", ""},
        {"\"abc def", "abc def"},  // no closing quote: the rest of the line
        {"a\"b\" c", "a\"b\""},    // quotes inside a word are kept
        {"cd\tx", "cd"},           // a tab ends the word
    };
    for (const Case& c : cases) EXPECT_EQ(get_first_token(c.line), c.token) << c.line;
}

TEST(Util, LastToken) {
    struct Case {
        std::string line, token;
    } cases[] = {
        {"copy a.txt b.txt", "b.txt"},
        {"copy a ", ""},
        {"", ""},
        {"edit \"my file\"", "\"my file\""},
        {"a\tb", "a\tb"},  // only the space separates
        {"single", "single"},
        {"x ab\"", "ab\""},  // a lone final quote stays with its word
        {"\"", "\""},
        {"say \"\"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(get_last_token(c.line), c.token) << c.line;
}

TEST(Util, VisibleShowsControlsAndBadBytesNeverRaw) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name", "plain name"},
        {"a\x1b]0;owned\x07z", "a^[]0;owned^Gz"},
        {"tab\there\nnl", "tab^Ihere^Jnl"},
        {"del\x7f", "del^?"},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // UTF-8 kept
        {"c1\xc2\x9b"
         "31m",
         "c1\xef\xbf\xbd"
         "31m"},                                                   // CSI as a C1 control
        {"bad\xff\xc3", "bad\xef\xbf\xbd\xef\xbf\xbd"},            // not UTF-8, truncated
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(visible(c.in), c.out) << c.in;
}

TEST(Util, StrsortIsStableCaseFoldedAndPutsUnderscoreBeforeLetters) {
    std::vector<std::string> v = {"b", "B", "_x", "Z", "a", "bb", "A"};
    strsort(v);
    EXPECT_EQ(v, (std::vector<std::string>{"_x", "a", "A", "b", "B", "bb", "Z"}));
    std::vector<std::string> same = {"Abc", "aBC", "abc", "ABC"};
    strsort(same);
    EXPECT_EQ(same, (std::vector<std::string>{"Abc", "aBC", "abc", "ABC"}));
    std::vector<std::string> none;
    strsort(none);
    EXPECT_TRUE(none.empty());
}

TEST(Util, StrsortHandlesALargeDirectoryWithoutAQuadraticPass) {
    // 200000 names: a bubble sort would take minutes; the check is the order, not the time.
    std::vector<std::string> v;
    for (int i = 200000; i > 0; --i) v.push_back((i % 2 ? "F" : "f") + std::to_string(i % 1000));
    strsort(v);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        return fold_compare(a, b) < 0;
    }));
}

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = get_cwd();
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
        here_ = get_cwd();
    }
    void TearDown() override { ASSERT_EQ(::chdir(old_.c_str()), 0); }
    harness::TempDir dir_;
    std::string old_, here_;
    Drives drives_;
};

TEST_F(InTempDir, IsDir2) {
    dir_.mkdir("sub");
    dir_.mkdir("my dir");
    dir_.file("file.txt", "x");
    dir_.file("ro.txt", "x");
    ::chmod((dir_.path() + "/ro.txt").c_str(), 0444);
    struct Case {
        std::string name;
        int want;
    } cases[] = {
        // A read-only file is a file, not a directory.
        {"\\", 1},      {"/", 1}, {"sub", 1},      {"sub/", 1},      {"sub\\", 1},  {"\"my dir\"", 1},
        {"nothing", 0}, {"", 0},  {"file.txt", 0}, {"file.txt/", 0}, {"ro.txt", 0}, {"/tmp", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(names_directory(drives_, c.name), c.want) << c.name;
}

TEST_F(InTempDir, ChangedirAcceptsBothSeparatorsAndFailsWithoutMoving) {
    dir_.mkdir("a/b");
    EXPECT_EQ(changedir(drives_, "a\\b"), 0);
    EXPECT_EQ(get_cwd(), here_ + "/a/b");
    EXPECT_EQ(changedir(drives_, ".."), 0);
    EXPECT_EQ(changedir(drives_, "..\\"), 0);
    EXPECT_EQ(get_cwd(), here_);
    EXPECT_EQ(changedir(drives_, "missing"), -1);
    EXPECT_EQ(changedir(drives_, ""), -1);
    EXPECT_EQ(get_cwd(), here_);
}

TEST_F(InTempDir, ARemovedCurrentDirectoryHasNoName) {
    dir_.mkdir("gone");
    ASSERT_EQ(changedir(drives_, "gone"), 0);
    ASSERT_EQ(::rmdir((here_ + "/gone").c_str()), 0);
    EXPECT_EQ(get_cwd(), "");
    EXPECT_EQ(changedir(drives_, here_), 0);
}

}  // namespace
