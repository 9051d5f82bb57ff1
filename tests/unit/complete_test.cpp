// The completion engine without a terminal: the word split, the quoting of what is inserted,
// the continuations, the length limit, directory reading, and whole Tabs in plain mode on a
// fixture directory (the console output goes to /dev/null; the line and cursor are checked).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/drives.h"
#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"
#include "complete/candidates.h"
#include "complete/choice.h"
#include "complete/complete.h"
#include "complete/dir_cache.h"
#include "complete/token.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/completion_fixture.h"

namespace {

using completion_test::completer;
using completion_test::drives;
using completion_test::tab;
DirCache& cache() { return completer().cache(); }

TEST(SplitWord, FindsTokenDirectoryAndName) {
    struct Case {
        const char* line;
        int cursor;
        const char* token;
        const char* dir;
        const char* name;
        const char* rest;
        bool open_quote;
        bool quote_in_name;
        bool dirs_only;
    } cases[] = {
        {"", 0, "", "", "", "", false, false, false},
        {"ls ", 3, "", "", "", "", false, false, false},
        {"ls sr", 5, "sr", "", "sr", "", false, false, false},
        {"ls src/ma", 9, "src/ma", "src/", "ma", "", false, false, false},
        {"ls /us", 6, "/us", "/", "us", "", false, false, false},
        {"ls /", 4, "/", "/", "", "", false, false, false},
        {"ls a\\b", 6, "a\\b", "a\\", "b", "", false, false, false},
        // Cursor inside a word: the whole word, the rest kept.
        {"cat fo bar", 5, "fo", "", "fo", " bar", false, false, false},
        {"cat src/x.c -o y", 8, "src/x.c", "src/", "x.c", " -o y", false, false, false},
        // Quotes: an opening quote in the name, one before a directory, balanced ones.
        {"ls \"my f", 8, "\"my f", "", "my f", "", true, true, false},
        {"ls \"my dir/na", 13, "\"my dir/na", "my dir/", "na", "", true, false, false},
        {"ls \"my dir\"/fi", 14, "\"my dir\"/fi", "my dir/", "fi", "", false, false, false},
        {"ls ab\"cd", 8, "ab\"cd", "", "abcd", "", true, true, false},
        // The directories-only rule, letter case ignored; cdx is no cd.
        {"cd sr", 5, "sr", "", "sr", "", false, false, true},
        {"CD sr", 5, "sr", "", "sr", "", false, false, true},
        {"chdir s", 7, "s", "", "s", "", false, false, true},
        {"cdx sr", 6, "sr", "", "sr", "", false, false, false},
        {"cd", 2, "cd", "", "cd", "", false, false, false},
    };
    for (const Case& c : cases) {
        const CompletionWord w = split_word(drives(), c.line, c.cursor);
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        EXPECT_FALSE(w.skip);
        EXPECT_EQ(w.token, c.token);
        EXPECT_EQ(w.dir, c.dir);
        EXPECT_EQ(w.name, c.name);
        EXPECT_EQ(w.rest, c.rest);
        EXPECT_EQ(w.open_quote, c.open_quote);
        EXPECT_EQ(w.quote_in_name, c.quote_in_name);
        EXPECT_EQ(w.dirs_only, c.dirs_only);
    }
}

TEST(SplitWord, ReplacesTheTypedNamePartOnly) {
    struct Case {
        const char* line;
        const char* kept;  // what stays before an inserted name
    } cases[] = {
        {"ls src/ma", "ls src/"},
        {"ls \"my f", "ls "},                // the opening quote goes with the name
        {"ls \"my dir/na", "ls \"my dir/"},  // the quote belongs to the directory
        {"ls \"ab\"c", "ls "},               // quotes inside the typed name go too
        {"ls c:fo", "ls c:"},
    };
    for (const Case& c : cases) {
        const CompletionWord w = split_word(drives(), c.line, static_cast<int>(std::string(c.line).size()));
        EXPECT_EQ(w.head.substr(0, w.replace_from), c.kept) << c.line;
    }
}

TEST(SplitWord, TabAfterAClosingQuoteCompletesNothing) {
    const CompletionWord w = split_word(drives(), "ls \"my file\" x", 12);
    EXPECT_TRUE(w.skip);
    EXPECT_EQ(w.head, "ls \"my file\"");
    EXPECT_EQ(w.rest, " x");
}

TEST(SplitWord, DriveLetterOnlyWhenTheDriveExists) {
    setenv("KESTRUNE_DRIVES", "c=/;h=/tmp", 1);
    drives().reload();
    CompletionWord w = split_word(drives(), "ls h:fo", 7);
    EXPECT_EQ(w.dir, "h:");
    EXPECT_EQ(w.name, "fo");
    w = split_word(drives(), "ls q:fo", 7);  // no drive q: a plain name
    EXPECT_EQ(w.dir, "");
    EXPECT_EQ(w.name, "q:fo");
    unsetenv("KESTRUNE_DRIVES");
    drives().reload();
}

TEST(InsertionText, QuotesBlanksAndSwapsDirectoryQuotes) {
    struct Case {
        const char* candidate;
        bool close_quote;
        const char* expected;
    } cases[] = {
        {"file", false, "file "},          {"dir/", false, "dir/"},  {"my file", false, "\"my file\" "},
        {"my dir/", false, "\"my dir\"/"}, {"sub/", true, "sub\"/"}, {"name.txt", true, "name.txt\" "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insertion_text(c.candidate, c.close_quote ? Quote::dbl : Quote::none, true), c.expected)
            << c.candidate;
}

TEST(SelectFile, CommonContinuationInTheFirstCandidatesCase) {
    EXPECT_EQ(common_beginning({"Alpha.txt", "alpine"}, "al"), "p");
    EXPECT_EQ(common_beginning({"abc", "abd"}, ""), "ab");
    EXPECT_EQ(common_beginning({"abc", "xyz"}, ""), "");
    EXPECT_EQ(common_beginning({"only"}, "o"), "nly");
    EXPECT_EQ(common_beginning({"ab", "abc"}, "a"), "b");
    // Letters of every script folded; each candidate's match measured on its own bytes.
    EXPECT_EQ(common_beginning({"README.md", "readme.txt"}, "r"), "EADME.");
    EXPECT_EQ(common_beginning({"nai\u0308ve-1", "NA\u00cfVE-2"}, "n"), "ai\u0308ve-");
    EXPECT_EQ(common_beginning({"stra\u00dfe.txt", "STRASSE.md"}, "st"), "ra\u00dfe.");
    // "sß" and "ßs" both fold to "sss": shared whole, though neither shares its first "s".
    EXPECT_EQ(common_beginning({"s\u00dfx", "\u00dfsy"}, ""), "s\u00df");
    EXPECT_EQ(common_beginning({"stra\u00dfe", "strasbourg"}, "stra"), "");
}

TEST(SelectFile2, JumpsToTheDifferenceOrAddsOneCharacter) {
    const std::vector<std::string> c = {"alpha", "alpine", "beta", "betamax"};
    EXPECT_EQ(popup_tab_extension(c, 0, 0), "");     // beta parts from alpha at once
    EXPECT_EQ(popup_tab_extension(c, 0, 1), "lp");   // shared beginning: up to where alpine parts
    EXPECT_EQ(popup_tab_extension(c, 0, 3), "");     // alpha and alpine part right here
    EXPECT_EQ(popup_tab_extension(c, 0, 4), "a");    // unique now: one character per press
    EXPECT_EQ(popup_tab_extension(c, 2, 1), "eta");  // to the end of beta
    EXPECT_EQ(popup_tab_extension(c, 3, 4), "");     // beta ends here: no further
    EXPECT_EQ(popup_tab_extension(c, 3, 5), "a");
    EXPECT_EQ(popup_tab_extension(c, 3, 7), "");  // nothing left
    // Folded: "ÄRMEL-lang" shares "ärmel" with "ärmel.txt" whatever the case, up to where they part.
    const std::vector<std::string> u = {"\u00c4RMEL-lang", "\u00e4rmel.txt", "stra\u00dfe", "STRASSE.md"};
    EXPECT_EQ(popup_tab_extension(u, 0, 2), "RMEL");
    EXPECT_EQ(popup_tab_extension(u, 1, 2), "rmel");
    EXPECT_EQ(popup_tab_extension(u, 2, 1), "tra\u00dfe");  // to its end: STRASSE goes on as far
    EXPECT_EQ(popup_tab_extension(u, 3, 4), "");            // straße parts inside its sharp s
    EXPECT_EQ(popup_tab_extension(u, 3, 5), "S");           // where straße has no character end
    EXPECT_EQ(popup_tab_extension(u, 3, 6), "E");           // shared, up to where straße ends
}

TEST(InsertLimited, HoldsTheLineTo1023DroppingTheRestFirst) {
    const std::string base(1000, 'a');
    Inserted r = insert_limited(base, "0123456789 ", std::string(20, 'r'), true);
    EXPECT_EQ(r.line.size(), kTypedMax);
    EXPECT_EQ(r.line.substr(1000, 11), "0123456789 ");  // the insertion whole
    EXPECT_EQ(r.cursor, 1011);
    r = insert_limited(base, std::string(30, 'i'), "rest", false);
    EXPECT_EQ(r.line, base + std::string(23, 'i'));  // rest gone, then the insertion cut
    EXPECT_EQ(r.cursor, 1023);
    // Whole UTF-8 characters only.
    r = insert_limited(std::string(1021, 'a'), "\xc3\xa9\xc3\xa9", "", false);
    EXPECT_EQ(r.line, std::string(1021, 'a') + "\xc3\xa9");
    // No doubled blank before a rest that starts with one.
    r = insert_limited("cat ", "foo.txt ", " bar", true);
    EXPECT_EQ(r.line, "cat foo.txt bar");
    EXPECT_EQ(r.cursor, 12);
}

TEST(FoldHome, FoldsEveryOccurrenceIgnoringCase) {
    EXPECT_EQ(fold_home("ls /home/me/x /HOME/ME", "/home/me"), "ls ~/x ~");
    EXPECT_EQ(fold_home("ls x", ""), "ls x");
}

// A directory with a known set of entries, and the process inside it for the test.
class CompletionDir : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"Alpha.txt", "alpine", "beta.c", "my file", "my notes.txt", "zeta"})
            dir_.file(f);
        for (const char* d : {"src", "Sources", "my dir", "docs"}) dir_.mkdir(d);
        dir_.file("src/main.c");
        dir_.file("src/make.inc");
        dir_.file("my dir/inner.txt");
        dir_.file("src/caf\xc3\xa9.txt");  // café.txt and cafè.txt part inside a character
        dir_.file("src/caf\xc3\xa8.txt");
        dir_.file(std::string("bad\nname"));
        in_dir_.emplace(dir_.path());
    }
    void TearDown() override { in_dir_.reset(); }
    harness::TempDir dir_;
    std::optional<completion_test::InQuietDir> in_dir_;
};

TEST_F(CompletionDir, PlainModeTable) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"ls al|", "ls alp|"},      // Alpha.txt and alpine: p from Alpha.txt
        {"ls AL|", "ls ALp|"},      // the typed part stays as typed
        {"ls be|", "ls beta.c |"},  // one candidate: name and blank
        {"ls BE|", "ls beta.c |"},  // ... in its own letter case
        {"ls z|", "ls zeta |"},
        {"ls do|", "ls docs/|"},  // a directory: the separator, no blank
        {"cd s|", "cd s|"},       // src/ and Sources/ share only the s
        {"cd sr|", "cd src/|"},
        {"cd a|", "cd a|"},                                  // directories only: no alpine
        {"ls my|", "ls 'my |"},                              // what names with blanks share, quoted
        {"ls my f|", "ls my f|"},                            // (two words typed: f is a word of its own)
        {"ls 'my f|", "ls \"my file\" |"},                   // the next Tab goes on from it
        {"ls \"my f|", "ls \"my file\" |"},                  // with it, only those are offered
        {"ls \"my d|", "ls \"my dir\"/|"},                   // a quoted directory closes before the separator
        {"ls \"my dir\"/in|", "ls \"my dir\"/inner.txt |"},  // and completes inside it
        {"ls src/ma|", "ls src/ma|"},                        // main.c and make.inc share only ma
        {"ls src/mai|", "ls src/main.c |"},
        {"ls src/ca|", "ls src/caf|"},  // never half of a character
        {"ls src/caf\xc3|", "ls src/caf\xc3|"},
        {"ls nothing|", "ls nothing|"},
        {"ls nodir/x|", "ls nodir/x|"},              // a directory that does not exist
        {"ls ba|", "ls 'bad\nname' |"},              // a line feed stays inside single quotes
        {"cat b|e -o x", "cat beta.c |-o x"},        // inside a word: the whole word, the rest kept
        {"ls \"my file\"| x", "ls \"my file\"| x"},  // right after a closing quote: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(tab(c.before), c.after) << c.before;
}

TEST_F(CompletionDir, EmptyWordOffersEveryName) {
    // Many entries share nothing: nothing is inserted.
    EXPECT_EQ(tab("ls |"), "ls |");
    harness::TempDir one;
    one.file("lonely");
    ASSERT_EQ(chdir(one.path().c_str()), 0);
    EXPECT_EQ(tab("cat |"), "cat lonely |");
    harness::TempDir blank;
    blank.file("lonely one");
    ASSERT_EQ(chdir(blank.path().c_str()), 0);
    EXPECT_EQ(tab("cat |"), "cat \"lonely one\" |");
    EXPECT_EQ(chdir(dir_.path().c_str()), 0);
}

TEST_F(CompletionDir, AbsoluteAndDriveTokens) {
    const std::string abs = "ls " + dir_.path() + "/bet|";
    EXPECT_EQ(tab(abs), "ls " + dir_.path() + "/beta.c |");
    setenv("KESTRUNE_DRIVES", ("c=/;t=" + dir_.path()).c_str(), 1);
    drives().reload();
    EXPECT_EQ(tab("ls t:zet|"), "ls t:zeta |");
    EXPECT_EQ(tab("ls t:/sr|"), "ls t:/src/|");
    // A leading backslash is the root of the current drive (here t, which holds the cwd).
    EXPECT_EQ(tab("ls \\zet|"), "ls \\zeta |");
    EXPECT_EQ(tab("ls \\sr|"), "ls \\src/|");
    unsetenv("KESTRUNE_DRIVES");
    drives().reload();
}

TEST_F(CompletionDir, HomeTokenComesBackWithATilde) {
    // The editor expands "~" before the Tab; the line it folds back must end as "~/...".
    setenv("HOME", dir_.path().c_str(), 1);
    std::string line = "ls " + dir_.path() + "/zet";
    const CompletionReply done = completer().complete_word(line, static_cast<int>(line.size()));
    line = done.now.line;
    const int cursor = done.now.cursor;
    EXPECT_EQ(fold_home(line, dir_.path()), "ls ~/zeta ");
    EXPECT_EQ(cursor, static_cast<int>(line.size()));
}

TEST_F(CompletionDir, LongLineDropsTheRestFirst) {
    std::string line = "ls be" + std::string(" ") + std::string(1015, 'x');
    ASSERT_EQ(line.size(), 1021u);
    const CompletionReply done = completer().complete_word(line, 5);
    line = done.now.line;
    const int cursor = done.now.cursor;
    EXPECT_EQ(line.size(), kTypedMax);
    EXPECT_EQ(line.substr(0, 11), "ls beta.c x");  // the blank before the rest is not doubled
    EXPECT_EQ(cursor, 10);
}

TEST(ListCandidates, FiltersWhileReadingAndMarksDirectories) {
    harness::TempDir d;
    d.file("a1");
    d.file("A2");
    d.file("b");
    d.file("a b");
    d.mkdir("ad");
    ASSERT_EQ(symlink("ad", (d.path() + "/alink").c_str()), 0);
    std::vector<std::string> out;
    EntryFilter f;
    f.name = "a";
    ASSERT_TRUE(list_candidates(cache(), d.path(), f, out));
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"A2", "a b", "a1", "ad/", "alink/"}));
    out.clear();
    f.blanks = BlankRule::without;
    f.dirs_only = true;
    ASSERT_TRUE(list_candidates(cache(), d.path(), f, out));
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"ad/", "alink/"}));
    EXPECT_FALSE(list_candidates(cache(), d.path() + "/missing", f, out));

    // One at a time, as the plain mode's first Tab takes them without keeping them.
    CandidateSummary pick("a");
    f = EntryFilter{};
    f.name = "a";
    f.blanks = BlankRule::without;
    ASSERT_TRUE(for_each_candidate(cache(), d.path(), f,
                                   [&](std::string_view n) { pick.add(n, CandidateKind::file); }));
    EXPECT_EQ(pick.count(), 4u);
    EXPECT_EQ(pick.first(), "a1");  // a1 < A2 < ad/ < alink/ with letters folded
    EXPECT_EQ(pick.continuation(), "");
}

// Directories whose last change is long past, so that what a Tab reads in them is kept; each
// call gives a time of its own, as a directory changed and then left alone would have.
void make_file(const std::string& path) {
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// The word of a line with its cursor marked '|' (the mark itself is no part of the line).
CompletionWord split_marked(std::string marked) {
    const std::size_t at = marked.find('|');
    marked.erase(at, 1);
    return split_word(drives(), marked, static_cast<int>(at));
}

void age(const std::string& dir, int hours_ago) {
    struct timespec t[2]{};
    t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - 3600L * hours_ago;
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), t, 0), 0);
}

std::vector<std::string> listed(const std::string& dir, std::string_view name, BlankRule blanks,
                                bool dirs_only) {
    EntryFilter f;
    f.name = name;
    f.blanks = blanks;
    f.dirs_only = dirs_only;
    std::vector<std::string> out;
    EXPECT_TRUE(list_candidates(cache(), dir, f, out));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ListCandidates, ThousandsOfMatchesAreKeptWhole) {
    // The list grows with the matches and nothing is dropped.
    harness::TempDir d;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) make_file(d.path() + "/f" + std::to_string(i));
    std::vector<std::string> out = listed(d.path(), "f", BlankRule::any, false);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(out.front(), "f0");
    EXPECT_EQ(out.back(), "f999");
    CandidateSummary pick("f");
    EntryFilter f;
    f.name = "f";
    ASSERT_TRUE(for_each_candidate(cache(), d.path(), f,
                                   [&](std::string_view n) { pick.add(n, CandidateKind::file); }));
    EXPECT_EQ(pick.count(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(pick.continuation(), "");
}

TEST_F(CompletionDir, KeptReadNeverOutlivesAChange) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        const char* first;  // a Tab before the change, and what it gives
        const char* first_after;
        void (*change)(const std::string& dir);
        const char* second;  // a Tab extending the first's name part, after the change
        const char* second_after;
    } cases[] = {
        {"added",
         {"report1.txt", "zz"},
         "ls re|",
         "ls report1.txt |",
         [](const std::string& d) { make_file(d + "/report2.txt"); },
         "ls rep|",
         "ls report|"},
        {"removed",
         {"report1.txt", "report2.txt"},
         "ls re|",
         "ls report|",
         [](const std::string& d) { ASSERT_EQ(unlink((d + "/report2.txt").c_str()), 0); },
         "ls rep|",
         "ls report1.txt |"},
        {"renamed away",
         {"report1.txt", "zz"},
         "ls re|",
         "ls report1.txt |",
         [](const std::string& d) {
             ASSERT_EQ(rename((d + "/report1.txt").c_str(), (d + "/summary.txt").c_str()), 0);
         },
         "ls rep|",
         "ls rep|"},
        {"renamed in",
         {"summary.txt", "rough"},
         "ls r|",
         "ls rough |",
         [](const std::string& d) {
             ASSERT_EQ(rename((d + "/summary.txt").c_str(), (d + "/roster.txt").c_str()), 0);
         },
         "ls ros|",
         "ls roster.txt |"},
        {"made a directory",
         {"report1.txt", "zz"},
         "ls re|",
         "ls report1.txt |",
         [](const std::string& d) {
             ASSERT_EQ(unlink((d + "/report1.txt").c_str()), 0);
             ASSERT_EQ(mkdir((d + "/report1.txt").c_str(), 0755), 0);
         },
         "ls rep|",
         "ls report1.txt/|"},
        // tar and rsync put a directory's old time back after filling it.
        {"added, old time restored",
         {"report1.txt", "zz"},
         "ls re|",
         "ls report1.txt |",
         [](const std::string& d) {
             std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past the clock's tick
             make_file(d + "/report2.txt");
             age(d, 5);
         },
         "ls rep|",
         "ls report|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::TempDir d;
        for (const char* f : c.files) d.file(f);
        ASSERT_EQ(chdir(d.path().c_str()), 0);
        age(d.path(), 5);
        EXPECT_EQ(tab(c.first), c.first_after);
        // The trusted path is what is under test: the next Tab would be answered from memory.
        const std::string second_name = split_marked(c.second).name;
        ASSERT_TRUE(cache_answers(cache(), d.path(), second_name, false));
        c.change(d.path());
        EXPECT_EQ(tab(c.second), c.second_after);
        // Left alone again: read afresh, kept, and still right from memory.
        age(d.path(), 3);
        EXPECT_EQ(tab(c.second), c.second_after);
        ASSERT_TRUE(cache_answers(cache(), d.path(), second_name, false));
        EXPECT_EQ(tab(c.second), c.second_after);
    }
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

// Whatever read came before, an answer from memory is the answer a fresh read gives: the blank
// rule of one mode must not narrow what another mode is offered, nor a "cd " read what "ls" is.
TEST(KeptRead, AnswersAsAFreshReadWould) {
    harness::TempDir d;
    for (const char* f : {"Alpha.txt", "alpine", "a b", "ALPINE notes", "beta"}) d.file(f);
    d.mkdir("ALPS");
    d.mkdir("al dir");
    ASSERT_EQ(symlink("ALPS", (d.path() + "/alink").c_str()), 0);
    ASSERT_EQ(symlink("alpine", (d.path() + "/alfile").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (d.path() + "/aldangling").c_str()), 0);
    age(d.path(), 5);
    struct Read {
        const char* name;
        BlankRule blanks;
        bool dirs_only;
    } reads[] = {
        {"", BlankRule::any, false},      {"a", BlankRule::without, false}, {"A", BlankRule::with, false},
        {"al", BlankRule::any, true},     {"AL", BlankRule::without, true}, {"alP", BlankRule::any, false},
        {"alpi", BlankRule::with, false}, {"b", BlankRule::any, false},     {"x", BlankRule::any, false},
    };
    for (const Read& first : reads) {
        for (const Read& next : reads) {
            SCOPED_TRACE(std::string("'") + first.name + "' then '" + next.name + "'" +
                         (first.dirs_only ? " cd" : "") + (next.dirs_only ? " then cd" : ""));
            cache().clear();
            const std::vector<std::string> fresh = listed(d.path(), next.name, next.blanks, next.dirs_only);
            cache().clear();
            listed(d.path(), first.name, first.blanks, first.dirs_only);
            const bool extends = istarts_with(next.name, first.name) && (next.dirs_only || !first.dirs_only);
            EXPECT_EQ(cache_answers(cache(), d.path(), next.name, next.dirs_only), extends);
            EXPECT_EQ(listed(d.path(), next.name, next.blanks, next.dirs_only), fresh);
        }
    }
}

// The same with letters of other scripts, where a fold can run on past the typed part inside a
// character: a read for "stras" offers no "straße" (its sharp s would be cut in half), yet must
// keep it for a later Tab with "strass".
TEST(KeptRead, FoldedReadsAnswerAsAFreshReadWould) {
    harness::TempDir d;
    for (const char* f :
         {"stra\u00dfe", "STRASSE.txt", "strasbourg", "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2",
          "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3.md", "nai\u0308ve", "na\u00efve.txt", "\u0130zmir",
          "izmir.txt"})
        d.file(f);
    age(d.path(), 5);
    const char* reads[] = {
        "",   "s",        "stras",     "strass", "STRA\u00df", "stra\u00dfe", "\u03c3", "\u03a3\u038a",
        "na", "na\u00ef", "NA\u00cfV", "i",      "\u0130"};
    for (const char* first : reads) {
        for (const char* next : reads) {
            SCOPED_TRACE(std::string("'") + first + "' then '" + next + "'");
            cache().clear();
            const std::vector<std::string> fresh = listed(d.path(), next, BlankRule::any, false);
            cache().clear();
            listed(d.path(), first, BlankRule::any, false);
            const bool extends = unicode::fold(next).starts_with(unicode::fold(first));
            EXPECT_EQ(cache_answers(cache(), d.path(), next, false), extends);
            EXPECT_EQ(listed(d.path(), next, BlankRule::any, false), fresh);
        }
    }
    cache().clear();
    EXPECT_EQ(listed(d.path(), "STRASS", BlankRule::any, false),
              (std::vector<std::string>{"STRASSE.txt", "stra\u00dfe"}));
    EXPECT_EQ(listed(d.path(), "NA\u00cf", BlankRule::any, false),
              (std::vector<std::string>{"nai\u0308ve", "na\u00efve.txt"}));
}

// A link's target can come and go while the directory holding the link stays as it was.
TEST(KeptRead, LooksAtLinkTargetsEveryTime) {
    harness::TempDir d;
    harness::TempDir elsewhere;
    elsewhere.mkdir("target");
    elsewhere.file("plain");
    ASSERT_EQ(symlink((elsewhere.path() + "/target").c_str(), (d.path() + "/lnk").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere.path() + "/plain").c_str(), (d.path() + "/lnk2").c_str()), 0);
    age(d.path(), 5);
    cache().clear();
    EXPECT_EQ(listed(d.path(), "l", BlankRule::any, false), (std::vector<std::string>{"lnk/", "lnk2"}));
    EXPECT_EQ(listed(d.path(), "l", BlankRule::any, true), (std::vector<std::string>{"lnk/"}));
    ASSERT_TRUE(cache_answers(cache(), d.path(), "ln", true));
    ASSERT_EQ(rmdir((elsewhere.path() + "/target").c_str()), 0);
    ASSERT_EQ(unlink((elsewhere.path() + "/plain").c_str()), 0);
    ASSERT_EQ(mkdir((elsewhere.path() + "/plain").c_str(), 0755), 0);
    EXPECT_EQ(listed(d.path(), "ln", BlankRule::any, false), (std::vector<std::string>{"lnk", "lnk2/"}));
    EXPECT_EQ(listed(d.path(), "ln", BlankRule::any, true), (std::vector<std::string>{"lnk2/"}));
}

TEST_F(CompletionDir, KeptReadBelongsToItsDirectory) {
    harness::TempDir other;
    for (const char* f : {"zebra", "zinc"}) other.file(f);
    age(other.path(), 5);
    age(dir_.path(), 5);
    EXPECT_EQ(tab("ls z|"), "ls zeta |");
    ASSERT_TRUE(cache_answers(cache(), dir_.path(), "z", false));
    // The same name part in another directory, by a relative and by an absolute path.
    ASSERT_EQ(chdir(other.path().c_str()), 0);
    EXPECT_EQ(tab("ls z|"), "ls z|");
    EXPECT_EQ(tab("ls ze|"), "ls zebra |");
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(tab("ls ze|"), "ls zeta |");
    EXPECT_EQ(tab("ls " + other.path() + "/ze|"), "ls " + other.path() + "/zebra |");
}

TEST_F(CompletionDir, KeptReadExtendsIgnoringCaseAndServesCd) {
    age(dir_.path(), 5);
    struct Case {
        const char* before;
        const char* after;
        bool from_memory;  // the previous Tab's read answers this one
    } cases[] = {
        {"ls a|", "ls alp|", false},  // Alpha.txt, alpine
        {"ls AL|", "ls ALp|", true},
        {"ls aLpI|", "ls alpine |", true},
        {"ls ALPH|", "ls Alpha.txt |", true},
        {"cd s|", "cd s|", false},     // src/, Sources/
        {"ls s|", "ls s|", false},     // a "cd " read has no files to offer
        {"cd SR|", "cd src/|", true},  // an "ls" read serves "cd"
        {"cd so|", "cd Sources/|", true},
        {"ls sr|", "ls src/|", true},  // answers from memory keep the read they used
        {"ls \"my f|", "ls \"my file\" |", false},
        {"ls \"my|", "ls \"my |", false},  // shorter: read again
        {"ls \"my n|", "ls \"my notes.txt\" |", true},
        {"ls m|", "ls 'my |", false},  // my dir/, my file, my notes.txt share "my "
        {"ls my|", "ls 'my |", true},
    };
    for (const Case& c : cases) {
        const CompletionWord w = split_marked(c.before);
        EXPECT_EQ(cache_answers(cache(), dir_.path(), w.name, w.dirs_only), c.from_memory) << c.before;
        EXPECT_EQ(tab(c.before), c.after) << c.before;
    }
}

TEST_F(CompletionDir, RecentlyChangedDirectoryIsNotKept) {
    // Changed within the clock's granularity of the read, it could change again unseen.
    dir_.file("fresh");
    EXPECT_EQ(tab("ls fr|"), "ls fresh |");
    EXPECT_FALSE(cache_answers(cache(), dir_.path(), "fr", false));
    age(dir_.path(), 5);
    EXPECT_EQ(tab("ls fr|"), "ls fresh |");
    EXPECT_TRUE(cache_answers(cache(), dir_.path(), "fr", false));
}

}  // namespace
