// The plain completion mode in a real terminal, as a bash user meets it and as another user
// could abuse it: names that differ only in letter case are ambiguous (the bell, then the
// listing), never completed to one of them. A line's expected text marks the cursor with ^.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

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
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send(c.typed);
        s.send(keys::Tab);
        EXPECT_TRUE(harness::shows_line(s, -1, c.after_tab));
        EXPECT_TRUE(s.wait_until([&] { return s.bells() == 1; })) << s.dump();
        // Tab again: the listing names both, and the line is still the one the first Tab left.
        s.send(std::string(keys::Tab) + keys::Tab);
        EXPECT_TRUE(s.wait_until([&] { return harness::listed_above(s, {c.own, c.other}); })) << s.dump();
        EXPECT_TRUE(harness::shows_line(s, -1, c.after_tab));
        s.send(keys::Enter);
        s.send("echo done\r");
        ASSERT_TRUE(s.wait_for("\ndone")) << s.dump();
        EXPECT_NE(::access((d.path() + "/PWNED").c_str(), F_OK), 0) << "the other user's script ran";
    }
}

// Names that need quotes complete in the plain mode though the word was typed without one, as
// in bash, zsh and fish: inserted in the quoted form, so that the line hands sh that one name.
TEST(CompletePlainQuoted, NamesThatNeedQuotesCompleteFromAnUnquotedWord) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::string typed;       // Tab follows
        const char* after_tab;   // the line
        std::string more;        // typed after that, then Tab, if anything
        const char* after_more;  // the line then
        const char* argument;    // what the program receives, as printf shows it
    } cases[] = {
        {"a blank",
         {"my file", "other"},
         "printf '<%s>\\n' -l my",
         "printf '<%s>\\n' -l \"my file\" ^",
         "",
         "",
         "<my file>"},
        {"letters beyond ASCII and a blank",
         {"na\xc3\xafve caf\xc3\xa9.txt"},
         "printf '<%s>\\n' na",
         "printf '<%s>\\n' \"na\xc3\xafve caf\xc3\xa9.txt\" ^",
         "",
         "",
         "<na\xc3\xafve caf\xc3\xa9.txt>"},
        {"a blank and a sign sh reads",
         {"a b;c"},
         "printf '<%s>\\n' a",
         "printf '<%s>\\n' 'a b;c' ^",
         "",
         "",
         "<a b;c>"},
        {"what several share, in a quote left open for the next Tab",
         {"my file", "my notes.txt"},
         "printf '<%s>\\n' m",
         "printf '<%s>\\n' 'my ^",
         "n",
         "printf '<%s>\\n' \"my notes.txt\" ^",
         "<my notes.txt>"},
        {"a directory",
         {"my dir/x"},
         "printf '<%s>\\n' my",
         "printf '<%s>\\n' \"my dir\"/^",
         "",
         "",
         "<my dir/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const char* f : c.files) d.file(f);
        PtySession s(in_dir(d));
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send(c.typed);
        s.send(keys::Tab);
        EXPECT_TRUE(harness::shows_line(s, -1, c.after_tab));
        if (!c.more.empty()) {
            s.send(c.more);
            s.send(keys::Tab);
            EXPECT_TRUE(harness::shows_line(s, -1, c.after_more));
        }
        s.send(keys::Enter);
        EXPECT_TRUE(s.wait_for(std::string("\n") + c.argument + "\n")) << s.dump();
    }
}

// As in bash, the Tab right after a Tab lists the candidates while the word is ambiguous,
// whether or not the first put in what they share; a Tab after anything else does not.
TEST(CompleteSecondTab, ListsWhileTheWordIsAmbiguous) {
    struct Case {
        const char* name;
        std::string keys;   // typed before the last Tab
        const char* line;   // the line before the last Tab
        bool lists;         // the last Tab lists
        const char* after;  // the line after it
    } cases[] = {
        {"the first Tab put in the shared part", "ls re\t", "ls report-202^", true, "ls report-202^"},
        {"the first Tab put in nothing", "ls \t", "ls ^", true, "ls ^"},
        {"a third Tab lists again", "ls re\t\t", "ls report-202^", true, "ls report-202^"},
        {"typing in between", "ls re\t3", "ls report-2023^", false, "ls report-2023.txt ^"},
        {"a move in between", std::string("ls re\t") + keys::Left + keys::Right, "ls report-202^", false,
         "ls report-202^"},
        {"the first Tab completed a name", "ls report-2023.t\t", "ls report-2023.txt ^", false,
         "ls report-2023.txt ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        d.file("report-2023.txt");
        d.file("report-2024.txt");
        d.file("notes");
        PtySession s(in_dir(d));
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send(c.keys);
        ASSERT_TRUE(harness::shows_line(s, -1, c.line));
        const int bells = s.bells();
        s.send(keys::Tab);
        std::string shown = kPrompt + std::string(c.line).substr(0, std::string(c.line).find('^'));
        while (shown.back() == ' ') shown.pop_back();
        if (c.lists) {
            // The listing below the line, and the prompt and the line drawn again under it.
            EXPECT_TRUE(s.wait_until([&] {
                return harness::listed_above(s, {"report-2023.txt  report-2024.txt"});
            })) << s.dump();
            EXPECT_TRUE(harness::shows_line(s, -1, c.after));
            EXPECT_GE(harness::rows_with(s, shown), 2) << s.dump();
        } else {
            EXPECT_TRUE(harness::shows_line(s, -1, c.after));
            s.send("\x01");  // Ctrl-A: a key drawn after the Tab's doing
            ASSERT_TRUE(s.wait_until([&] { return s.cursor().col == 2; })) << s.dump();
            EXPECT_EQ(harness::rows_with(s, "report-2024.txt"), 0) << s.dump();
        }
        // A listing is no refusal; an ambiguous Tab that lists nothing rings.
        EXPECT_EQ(s.bells(), bells + (!c.lists && std::string(c.after) == c.line ? 1 : 0)) << s.dump();
    }
}

}  // namespace
