// The plain completion mode in a real terminal, as a bash user meets it and as another user
// could abuse it: names that differ only in letter case are ambiguous (the bell, then the
// listing), never completed to one of them. A line's expected text marks the cursor with ^.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/echo.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr uid_t kOther = 65534;  // nobody: the other user

SessionOptions in_dir(const TempDir& d) {
    SessionOptions o;
    o.cwd = d.path();
    o.env["PROMPT"] = kPrompt;
    return o;
}

// Waits until the cursor's row shows the prompt and the line of `want`, the cursor at its ^.
::testing::AssertionResult line_is(PtySession& s, const std::string& want) {
    const std::size_t caret = want.find('^');
    const std::string text = want.substr(0, caret) + want.substr(caret + 1);
    std::string row = kPrompt + text;
    while (!row.empty() && row.back() == ' ') row.pop_back();  // the screen's rows end at their last mark
    const int col = 2 + display_width(want.substr(0, caret));
    const bool ok = s.wait_until([&] { return s.row(s.cursor().row) == row && s.cursor().col == col; }, 3000);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "want the line \"" << kPrompt << text << "\" cursor at column " << col << "\n"
           << s.dump();
}

// The rows above the cursor's that show every one of `names`.
bool listed_above(const PtySession& s, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        bool found = false;
        for (int r = 0; r < s.cursor().row && !found; ++r) found = s.row(r).find(n) != std::string::npos;
        if (!found) return false;
    }
    return true;
}

// Names another user made beside the user's own, differing from them only in letter case. A
// Tab must not fill in either one: the typed word stops where they part, the bell rings, and
// Tabs after it list both. Nothing of the other user's runs.
TEST(CompleteCase, NamesDifferingOnlyInCaseAreAmbiguous) {
    struct Case {
        const char* name;
        const char* own;    // the user's (root's)
        const char* other;  // the other user's
        bool dir;
        const char* typed;
        const char* after_tab;
    } cases[] = {
        {"a script", "deploy-Prod.sh", "deploy-prod.sh", false, "sh dep", "sh deploy-^"},
        {"the case parts right after the typed part", "README", "readme", false, "cat R", "cat R^"},
        {"a directory", "build-Release", "build-release", true, "cd bu", "cd build-^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const std::string own = c.dir ? d.mkdir(c.own) : d.file(c.own, "echo own\n");
        const std::string other = c.dir ? d.mkdir(c.other) : d.file(c.other, "touch PWNED\n");
        ASSERT_EQ(::chown(other.c_str(), kOther, kOther), 0);
        PtySession s(in_dir(d));
        ASSERT_TRUE(line_is(s, "^"));
        s.send(c.typed);
        s.send(keys::Tab);
        EXPECT_TRUE(line_is(s, c.after_tab));
        EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
        // Tab again: the listing names both, and the line is still the one the first Tab left.
        s.send(std::string(keys::Tab) + keys::Tab);
        EXPECT_TRUE(s.wait_until([&] { return listed_above(s, {c.own, c.other}); })) << s.dump();
        EXPECT_TRUE(line_is(s, c.after_tab));
        s.send(keys::Enter);
        s.send("echo done\r");
        ASSERT_TRUE(s.wait_for("\ndone")) << s.dump();
        EXPECT_NE(::access((d.path() + "/PWNED").c_str(), F_OK), 0) << "the other user's script ran";
    }
}

}  // namespace
