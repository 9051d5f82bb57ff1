// Letter case ignored in every script, in a real terminal: completion (plain and popup), the
// history popup's filter, Ctrl-R, the F1 prefix search and !prefix recall all fold Greek,
// Cyrillic and accented Latin as they fold ASCII, and a name written decomposed (as macOS writes
// names) matches the same name typed precomposed. What completion puts in the line is always
// text that every candidate has exactly, case included. A line's expected text marks the cursor
// with ^.
#include <gtest/gtest.h>
#include <unistd.h>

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

SessionOptions in_dir(const TempDir& d, std::vector<std::string> args = {"-q"}) {
    SessionOptions o;
    o.cwd = d.path();
    o.args = std::move(args);
    o.env["PROMPT"] = kPrompt;
    return o;
}

// The row (0-based) that shows `text`, or -1.
int row_of(const PtySession& s, const std::string& text) {
    for (int r = 0; r < s.rows(); ++r)
        if (s.row(r).find(text) != std::string::npos) return r;
    return -1;
}

constexpr const char kEcho[] = "printf '<%s>\\n' ";

// Plain mode: Tab completes names in any letter case; several names get only what they all
// have exactly after their own match (a match may take more or fewer bytes of a name than the
// typed part has), and a second Tab lists them. "ß" and "SS" fold alike; "I" folds to "i" alone,
// so the dotless "ı" and the dotted "İ" are other letters.
TEST(LetterCase, PlainCompletionFoldsEveryScript) {
    const std::string nfd_naive = "nai\xcc\x88ve";  // "naïve" with the diaeresis as a mark of its own
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string typed;                // after kEcho; Tab follows
        std::string after_tab;            // the line after kEcho
        std::vector<std::string> listed;  // shown by a second Tab (none: no second Tab)
        std::string argument;             // what printf then receives (none: Enter is not pressed)
    } cases[] = {
        {"accented Latin after an open quote",
         {"na\xc3\xafve caf\xc3\xa9.txt", "other"},
         "\"NA\xc3\x8f",
         "\"na\xc3\xafve caf\xc3\xa9.txt\" ^",
         {},
         "na\xc3\xafve caf\xc3\xa9.txt"},
        {"Greek with a tonos and a final sigma",
         {"\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82.txt", "sigma"},
         "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
         "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82.txt ^",
         {},
         "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82.txt"},
        {"Cyrillic, two names parting by case right after the typed part",
         {"\xd0\x94\xd0\x9e\xd0\x9c.txt", "\xd0\xb4\xd0\xbe\xd0\xbc.md"},
         "\xd0\xb4\xd0\xbe",
         "\xd0\xb4\xd0\xbe^",
         {"\xd0\x94\xd0\x9e\xd0\x9c.txt", "\xd0\xb4\xd0\xbe\xd0\xbc.md"},
         ""},
        {"a decomposed name from a precomposed typed part",
         {nfd_naive + ".txt"},
         "NA\xc3\x8f",
         nfd_naive + ".txt ^",
         {},
         nfd_naive + ".txt"},
        {"matches of different lengths share what follows each",
         {nfd_naive + "-1.txt", "na\xc3\xafve-2.txt"},
         "NA\xc3\x8f",
         "NA\xc3\x8fve-^",
         {nfd_naive + "-1.txt", "na\xc3\xafve-2.txt"},
         ""},
        {"SS reaches sharp s",
         {"stra\xc3\x9f"
          "e.txt"},
         "STRASS",
         "stra\xc3\x9f"
         "e.txt ^",
         {},
         "stra\xc3\x9f"
         "e.txt"},
        {"sharp s reaches SS", {"STRASSE.md"}, "stra\xc3\x9f", "STRASSE.md ^", {}, "STRASSE.md"},
        {"one s stops inside sharp s",
         {"stra\xc3\x9f"
          "e.txt"},
         "stras",
         "stras^",
         {},
         ""},
        {"capital sharp s, three bytes, and ss, two",
         {"\xe1\xba\x9e-x1", "ss-x2"},
         "\xc3\x9f",
         "\xc3\x9f-x^",
         {"\xe1\xba\x9e-x1", "ss-x2"},
         ""},
        {"I is not the dotless or the dotted i",
         {"\xc4\xb1l\xc4\xb1k.txt", "\xc4\xb0zmir.txt", "inci.txt"},
         "I",
         "inci.txt ^",
         {},
         "inci.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        for (const std::string& f : c.files) d.file(f);
        PtySession s(in_dir(d));
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send(kEcho + c.typed);
        s.send(keys::Tab);
        EXPECT_TRUE(harness::shows_line(s, -1, kEcho + c.after_tab));
        if (!c.listed.empty()) {
            s.send(keys::Tab);
            EXPECT_TRUE(s.wait_until([&] { return harness::listed_above(s, c.listed); })) << s.dump();
            EXPECT_TRUE(harness::shows_line(s, -1, kEcho + c.after_tab));
        }
        if (!c.argument.empty()) {
            s.send(keys::Enter);
            EXPECT_TRUE(s.wait_for("\n<" + c.argument + ">\n")) << s.dump();
        }
    }
}

// The popup's search folds as the list's filter does: typing "ÄRM" selects the first name that
// begins so in any case, Tab goes on along the selection to where another name parts from it,
// and Backspace takes back one character.
TEST(LetterCase, PopupSearchFoldsEveryScript) {
    TempDir d;
    for (const char* f : {"\xc3\x84rger.txt", "\xc3\xa4rmel.txt", "\xc3\xa4rmel-lang.txt", "zebra"})
        d.file(f);
    PtySession s(in_dir(d, {"-q", "-w"}));
    ASSERT_TRUE(harness::shows_line(s, -1, "^"));
    s.send("ls ");
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen() && row_of(s, "zebra") >= 0; })) << s.dump();
    auto selected = [&](const std::string& name) {
        const int r = row_of(s, name);
        return r >= 0 && s.cursor().row == r;
    };
    s.send("\xc3\x84RM");  // ÄRM
    ASSERT_TRUE(s.wait_until([&] { return selected("\xc3\xa4rmel-lang.txt"); })) << s.dump();
    const int col = s.cursor().col;  // on the matched "m"
    s.send(keys::Tab);               // "el" too: there it parts from ärmel.txt
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().col == col + 2; })) << s.dump();
    s.send(keys::Backspace);
    ASSERT_TRUE(s.wait_until([&] { return s.cursor().col == col + 1; })) << s.dump();
    s.send("L.");
    ASSERT_TRUE(s.wait_until([&] { return selected("\xc3\xa4rmel.txt") && s.cursor().col == col + 3; }))
        << s.dump();
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    EXPECT_TRUE(harness::shows_line(s, -1, "ls \xc3\xa4rmel.txt ^"));
}

// The history's prefix and substring searches fold as completion does. Each row types a text,
// presses the keys, then "|" to show where the cursor stands and that the keys were handled.
TEST(LetterCase, HistorySearchesFoldEveryScript) {
    const std::string sisyphus =
        "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82.txt";  // σίσυφος.txt
    const std::string nfd_naive = "nai\xcc\x88ve";
    const std::string ctrl_r = keys::ctrl('r');
    struct Case {
        const char* name;
        std::string typed;
        std::string keys;
        std::string line;  // after "|" is typed
    } cases[] = {
        {"F1, Greek", "echo \xce\xa3\xce\x8a", keys::F1,
         "echo \xcf\x83\xce\xaf|\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82.txt"},
        {"F1, Cyrillic", "echo \xd0\xb4\xd0\xbe", keys::F1, "echo \xd0\x94\xd0\x9e|\xd0\x9c"},
        {"F1 again goes on with the entry's own match", "ECHO NA\xc3\x8f", std::string(keys::F1) + keys::F1,
         "echo " + nfd_naive.substr(0, 5) + "|ve"},  // the older, decomposed one
        {"F1 stops at no sharp s cut in half", "echo stras", keys::F1, "echo stras|"},
        {"Alt-H, accented Latin", "echo NA\xc3\x8fVE ", keys::alt('h'), "echo na\xc3\xafve caf\xc3\xa9|"},
        {"Alt-H, SS for sharp s", "echo STRASS", keys::alt('h'),
         "echo stra\xc3\x9f"
         "e|"},
        {"Ctrl-R, Cyrillic", "", ctrl_r + "\xd0\x94\xd0\xbe\xd0\x9c" + keys::Enter,
         "echo \xd0\x94\xd0\x9e\xd0\x9c|"},
        {"Ctrl-R, Greek final sigma", "", ctrl_r + "\xce\xa6\xce\x9f\xce\xa3." + keys::Enter,
         "echo " + sisyphus + "|"},
        {"Ctrl-R, sharp s for SS", "", ctrl_r + "RA\xc3\x9f" + keys::Enter,
         "echo stra\xc3\x9f"
         "e|"},
    };
    TempDir d;
    const std::string file =
        d.file("history", "echo " + sisyphus + "\necho \xd0\x94\xd0\x9e\xd0\x9c\necho " + nfd_naive +
                              "\necho na\xc3\xafve caf\xc3\xa9\necho stra\xc3\x9f"
                              "e\necho other\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOptions o = in_dir(d);
        o.env["KESTRUNE_HISTFILE"] = file;
        PtySession s(o);
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send(c.typed);
        s.send(c.keys);
        s.send("|");
        const std::size_t bar = c.line.find('|');
        EXPECT_TRUE(harness::shows_line(s, -1, c.line.substr(0, bar + 1) + "^" + c.line.substr(bar + 1)));
    }
}

// !prefix runs the newest entry that begins with the prefix, letter case ignored in every script.
TEST(LetterCase, RecallByPrefixFoldsEveryScript) {
    TempDir d;
    const std::string file =
        d.file("history",
               "echo \xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82 one\necho stra\xc3\x9f"
               "e two\n");
    SessionOptions o = in_dir(d);
    o.env["KESTRUNE_HISTFILE"] = file;
    PtySession s(o);
    ASSERT_TRUE(harness::shows_line(s, -1, "^"));
    s.send("!ECHO \xce\xa3\xce\x8a\xce\xa3" + std::string(keys::Enter));  // !ECHO ΣΊΣ
    EXPECT_TRUE(s.wait_for("\n\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82 one\n")) << s.dump();
    s.send("!echo STRASS" + std::string(keys::Enter));
    EXPECT_TRUE(
        s.wait_for("\nstra\xc3\x9f"
                   "e two\n"))
        << s.dump();
    s.send("!echo stras" + std::string(keys::Enter));  // would end inside the sharp s
    EXPECT_TRUE(s.wait_for("no such previous command in history")) << s.dump();
}

// qdx finds a directory by its name in any letter case, through the index a scan wrote beside
// the database: one match changes to it, several open the chooser.
TEST(LetterCase, DirectoryLookupFoldsEveryScript) {
    TempDir tmp;
    const std::string nfd_naive = "x/nai\xcc\x88ve";
    for (const std::string& d :
         std::vector<std::string>{"\xd0\x94\xd0\x9e\xd0\x9c", "tools/\xd0\xb4\xd0\xbe\xd0\xbc",
                                  "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82",
                                  "stra\xc3\x9f"
                                  "e",
                                  "STRASSE-x", "na\xc3\xafve", nfd_naive, "\xc4\xb0zmir", "izmir2"})
        tmp.mkdir(d);
    const std::string drive = harness::real_path(tmp.path());
    struct Case {
        const char* name;
        std::string typed;
        std::vector<std::string> chooser;  // listed, the first chosen (none: no chooser)
        std::string reached;               // below the drive
    } cases[] = {
        {"Greek, one match",
         "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3",
         {},
         "/\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82"},
        {"Cyrillic, two",
         "\xd0\xb4\xd0\xbe\xd0\xbc",
         {"/\xd0\x94\xd0\x9e\xd0\x9c", "/tools/\xd0\xb4\xd0\xbe\xd0\xbc"},
         "/\xd0\x94\xd0\x9e\xd0\x9c"},
        {"precomposed and decomposed", "NA\xc3\x8fVE", {"/na\xc3\xafve", "/" + nfd_naive}, "/na\xc3\xafve"},
        {"SS for sharp s, exactly",
         "STRASSE",
         {},
         "/stra\xc3\x9f"
         "e"},
        {"the longest beginning in whole characters", "strasz", {}, "/STRASSE-x"},
        {"the dotted capital I is not i", "i", {}, "/izmir2"},
    };
    SessionOptions o = in_dir(tmp);
    o.env["KESTRUNE_DRIVES"] = "c=" + drive;
    o.env["XDG_CACHE_HOME"] = drive + "/cache";
    PtySession s(o);
    ASSERT_TRUE(harness::shows_line(s, -1, "^"));
    s.send("qdx c:\r");
    ASSERT_TRUE(s.wait_for("Done.")) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return ::access((drive + "/QDX_DAT.idx").c_str(), F_OK) == 0; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(harness::shows_line(s, -1, "^"));
        s.send("cd " + drive + "\r");
        s.send("qdx " + c.typed + "\r");
        if (!c.chooser.empty()) {
            ASSERT_TRUE(s.wait_until([&] {
                if (!s.alt_screen()) return false;
                for (const std::string& d : c.chooser)
                    if (row_of(s, drive + d) < 0) return false;
                return true;
            })) << s.dump();
            s.send(keys::Enter);
            ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
        }
        s.send("printf '<%s>\\n' \"$(pwd)\"\r");
        EXPECT_TRUE(s.wait_for("\n<" + drive + c.reached + ">\n")) << s.dump();
    }
}

}  // namespace
