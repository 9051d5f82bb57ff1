// The plain mode's listing on a second Tab, in a real terminal: the candidates in columns below
// the line, the question before a long listing, and the prompt and line drawn again under it.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

constexpr const char kQuestion[] = "Display all 400 possibilities? (y or n)";

// n files "f" plus a number of `digits` digits, from 1.
void files(const TempDir& d, int n, int digits) {
    for (int i = 1; i <= n; ++i) {
        std::string num = std::to_string(i);
        d.file("f" + std::string(static_cast<std::size_t>(digits) - num.size(), '0') + num);
    }
}

using harness::rows_with;

// The cursor stands at the end of a row that ends with the prompt and `line`.
bool line_at_cursor(const PtySession& s, const std::string& line) {
    const std::string row = s.row(s.cursor().row);
    const std::string tail = "]" + line;
    return row.size() >= tail.size() && row.compare(row.size() - tail.size(), tail.size(), tail) == 0 &&
           s.cursor().col == static_cast<int>(row.size());
}

struct Listed {
    int files;
    int digits;
    std::vector<std::string> first_row;  // the row under the line begins with these, in order
};

TEST(CompleteListing, SecondTabListsInColumnsAndDrawsTheLineAgain) {
    const Listed cases[] = {
        {3, 1, {"f1  f2  f3"}},
        // 30 names of 3 columns, 16 to a row: two rows, down the columns.
        {30, 2, {"f01  f03  f05", "f02  f04  f06"}},
    };
    for (const Listed& c : cases) {
        SCOPED_TRACE(c.files);
        TempDir d;
        files(d, c.files, c.digits);
        SessionOptions o;
        o.cwd = d.path();
        PtySession s(o);
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.send("ls f");
        s.send(keys::Tab);
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(rows_with(s, "]ls f"), 1) << s.dump();  // the first Tab inserts nothing
        s.send(keys::Tab);
        ASSERT_TRUE(s.wait_until([&] { return rows_with(s, "]ls f") == 2 && line_at_cursor(s, "ls f"); }))
            << s.dump();
        const int line_row = s.cursor().row;
        const int listed = static_cast<int>(c.first_row.size());
        for (int k = 0; k < listed; ++k)
            EXPECT_EQ(s.row(line_row - listed + k).rfind(c.first_row[static_cast<std::size_t>(k)], 0), 0u)
                << s.dump();
        // The line is still the line: typing goes on in it and Enter runs it.
        s.send(std::string(static_cast<std::size_t>(c.digits - 1), '0') + "3\r");
        EXPECT_TRUE(s.wait_until([&] {
            return s.screen().find("\n" + std::string("f") +
                                   std::string(static_cast<std::size_t>(c.digits - 1), '0') + "3\n") !=
                   std::string::npos;
        })) << s.dump();
    }
}

TEST(CompleteListing, LongListingAsksFirst) {
    TempDir d;
    files(d, 400, 3);
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        SessionOptions o;
        o.cwd = d.path();
        PtySession s(o);
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.send("ls f");
        s.send(keys::Tab);
        s.send(keys::Tab);
        ASSERT_TRUE(s.wait_for(kQuestion)) << s.dump();
        EXPECT_EQ(s.row(s.cursor().row), kQuestion);
        s.send(answer);
        ASSERT_TRUE(s.wait_until([&] { return line_at_cursor(s, "ls f"); })) << s.dump();
        if (answer[0] == 'n') {
            EXPECT_EQ(s.screen().find("f001"), std::string::npos) << s.dump();
            EXPECT_EQ(s.row(s.cursor().row - 1), kQuestion) << s.dump();
        } else {
            // 31 rows of up to 13 columns, down the columns: f031 ... f372 just above the line,
            // the last column ending with f400 three rows higher.
            const std::string last = s.row(s.cursor().row - 1);
            EXPECT_EQ(last.rfind("f031  f062", 0), 0u) << s.dump();
            EXPECT_EQ(last.substr(last.size() - 4), "f372") << s.dump();
            const std::string with_last = s.row(s.cursor().row - 4);
            EXPECT_EQ(with_last.substr(with_last.size() - 4), "f400") << s.dump();
        }
        s.send("123\r");
        EXPECT_TRUE(s.wait_until([&] { return s.screen().find("\nf123\n") != std::string::npos; }))
            << s.dump();
    }
}

}  // namespace
