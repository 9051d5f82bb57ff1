// Reading back what completion inserts: /bin/sh, the shell's own path reading (unquote_path)
// and the next Tab's word split must all see exactly the name, for names with any bytes and
// in every quote the name part can stand in.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/util.h"
#include "complete/complete.h"
#include "complete/token.h"
#include "interp/builtins/builtins.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/completion_fixture.h"

namespace {

using completion_test::completer;
using completion_test::drives;
using completion_test::tab;

const std::vector<std::string> kHostile = {
    "plain.txt", "my file", "a;b",
    "a&b",       "a|b",     "a<b",
    "a>b",       "a(b)",    "a$b",
    "a$(id)",    "a`id`",   "a\\b",
    "a\"b",      "a'b",     "'",
    "a*",        "a?",      "a[b]",
    "#a",        "a#",      "~a",
    "a ~b",      "a!b",     "%a%",
    "a\nb",      "a$*b",    "a=b",
    "a\tb",      "a\"\"b",  "a b'c\"d$e",
    "-a",        "--x=y",   "\xc3\xa9t\xc3\xa9 x",
};

// What /bin/sh makes of a piece of a command line, read as one word.
std::string sh_reads(const std::string& word) {
    FILE* p = ::popen(("printf '%s|' " + word).c_str(), "r");
    if (p == nullptr) return "<popen failed>";
    std::string out;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(UnquotePath, RemovesBothKindsOfQuotesAsShDoes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] =
        {
            {"plain", "plain"},   {"\"my dir\"/x", "my dir/x"},
            {"'a;b'/c", "a;b/c"}, {"'it'\"'\"'s'", "it's"},
            {"\"it's\"", "it's"}, {"'a\"b'", "a\"b"},
            {"it's", "it's"},  // a lone single quote is a character
            {"a\\b", "a\\b"},  // a backslash is no escape
            {"''", ""},           {"'a''~b'", "a~b"},
        };
    for (const Case& c : cases) EXPECT_EQ(unquote_path(c.in), c.out) << c.in;
}

TEST(PathArgument, TildeExpandsOutsideSingleQuotesOnly) {
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", "/h/me", 1);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"~/x", "/h/me/x"},       {"\"~\"/x", "~/x"},  // in double quotes too a tilde is text, as for sh
        {"\"my dir\"", "my dir"}, {"'~x'", "~x"},      // a name that begins with a tilde
        {"'a ''~b'/", "a ~b/"},   {"'a;b'/c", "a;b/c"},
    };
    for (const Case& c : cases) EXPECT_EQ(path_argument(c.in), c.out) << c.in;
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(InsertionText, EveryNameReadsBackInEveryQuote) {
    struct Context {
        Quote quote;
        const char* before;  // the text before the name part
        const char* dir;     // what that text names
    } contexts[] = {
        {Quote::none, "", ""},
        {Quote::none, "\"my dir\"/", "my dir/"},
        {Quote::dbl, "\"my dir/", "my dir/"},
        {Quote::single, "'a;b/", "a;b/"},
    };
    for (const Context& c : contexts) {
        for (const std::string& name : kHostile) {
            for (const bool dir : {false, true}) {
                const std::string candidate = dir ? name + "/" : name;
                const bool relative = *c.before == '\0';
                std::string inserted = insertion_text(candidate, c.quote, relative);
                const std::string word = c.before + inserted;
                SCOPED_TRACE("word '" + word + "'");
                ASSERT_EQ(inserted.back(), dir ? '/' : ' ');
                std::string expected = c.dir + candidate;
                if (relative && name[0] == '-') expected = "./" + expected;
                const std::string trimmed = dir ? word : word.substr(0, word.size() - 1);
                EXPECT_EQ(sh_reads(trimmed), expected + "|");
                EXPECT_EQ(unquote_path(trimmed), expected);
                if (dir) {
                    // The next Tab completes inside the directory just inserted.
                    const std::string line = "ls " + word + "in";
                    const CompletionWord w = split_word(drives(), line, static_cast<int>(line.size()));
                    EXPECT_FALSE(w.skip);
                    EXPECT_EQ(w.dir, expected);
                    EXPECT_EQ(w.name, "in");
                    EXPECT_EQ(w.head.substr(0, w.replace_from), "ls " + word);
                }
            }
        }
    }
}

TEST(InsertionText, KeepsThePartsFormsForBlanksAndPlainNames) {
    EXPECT_EQ(insertion_text("my file", Quote::none, true), "\"my file\" ");
    EXPECT_EQ(insertion_text("my dir/", Quote::none, true), "\"my dir\"/");
    EXPECT_EQ(insertion_text("a;b", Quote::none, true), "'a;b' ");
    EXPECT_EQ(insertion_text("a;b/", Quote::none, true), "'a;b'/");
    EXPECT_EQ(insertion_text("-rf", Quote::none, true), "./-rf ");
    EXPECT_EQ(insertion_text("-rf", Quote::none, false), "-rf ");
}

// Whole Tabs in plain mode on a fixture: the line before and after, '|' the cursor.
class PlainQuoting : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"p;q1", "p;q2", "-x1", "-x2", "my dir/a$1", "my dir/a$2", "it's/in.txt",
                              "sq 'd/a;1", "sq 'd/a;2", "tw\"\"o"})
            dir_.file(n);
        in_dir_.emplace(dir_.path());
    }
    void TearDown() override { in_dir_.reset(); }
    harness::TempDir dir_;
    std::optional<completion_test::InQuietDir> in_dir_;
};

TEST_F(PlainQuoting, SharedBeginningsAreQuotedAndReadBackByTheNextTab) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"ls p|", "ls 'p;q|"},  // left open for more typing
        {"ls 'p;q1|", "ls 'p;q1' |"},
        {"ls -|", "ls ./-x|"},  // never an option
        {"ls ./-x2|", "ls ./-x2 |"},
        {"ls \"my dir/a|", "ls \"my dir/\"'a$|"},  // "$" cannot stay in double quotes
        {"ls \"my dir/\"'a$1|", "ls \"my dir/\"'a$1' |"},
        {"ls it|", "ls 'it'\"'\"'s'/|"},
        {"ls 'it'\"'\"'s'/i|", "ls 'it'\"'\"'s'/in.txt |"},
        {"ls 'sq '\"'\"'d'/a|", "ls 'sq '\"'\"'d'/'a;|"},
        {"ls tw|", "ls 'tw\"\"o' |"},
        {"ls 'tw\"\"|", "ls 'tw\"\"o' |"},  // a quote pair inside single quotes stays
        {"ls 'p;q1'|", "ls 'p;q1'|"},       // right after a closing quote: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(tab(c.before), c.after) << c.before;
}

}  // namespace
