// The suggestion from the history: which entry it comes from, how a line typed and taken back
// one character at a time keeps finding the right one, and what the keys at the line's end
// take of it.
#include "editor/suggest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/key_bindings.h"
#include "editor/line_state.h"
#include "terminal/key.h"

namespace {

// The newest entry of session (newest last) then saved (newest last) that begins with the line
// and is longer, its rest beginning on a character's first byte: as plainly as it can be said.
std::string reference(const std::vector<std::string>& session, const std::vector<std::string>& saved,
                      const std::string& line) {
    if (line.empty()) return "";
    auto fits = [&](const std::string& e) {
        if (e.size() <= line.size() || e.compare(0, line.size(), line) != 0) return false;
        const auto b = static_cast<unsigned char>(e[line.size()]);
        return (b & 0xC0) != 0x80 && e.compare(line.size(), 2, "\xCC\x81") != 0;  // no U+0301 next
    };
    for (auto it = session.rbegin(); it != session.rend(); ++it)
        if (fits(*it)) return it->substr(line.size());
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        if (fits(*it)) return it->substr(line.size());
    return "";
}

TEST(Suggestion, TheNewestEntryThatContinuesTheLine) {
    struct Row {
        const char* name;
        std::vector<std::string> session, saved;
        std::string line, rest;
    };
    const std::vector<Row> rows = {
        {"newest of the session", {"git status", "git stash", "ls"}, {}, "git st", "ash"},
        {"the session before the saved lines", {"make test"}, {"make install"}, "make ", "test"},
        {"the saved lines when the session has none",
         {"ls"},
         {"make install", "make clean"},
         "make",
         " clean"},
        {"an entry equal to the line is not longer",
         {"echo hi", "echo hi there"},
         {"echo hi"},
         "echo hi",
         " there"},
        {"only equal entries: none", {"echo hi"}, {"echo hi"}, "echo hi", ""},
        {"letters are compared exactly", {"Make all"}, {}, "make", ""},
        {"an empty line has none", {"ls"}, {}, "", ""},
        {"nothing begins so", {"ls"}, {"pwd"}, "cat", ""},
        {"a long line compares past its head", {"abcdefghijX1", "abcdefghijY2"}, {}, "abcdefghijX", "1"},
        {"a long line that differs late", {"abcdefghijkl-one"}, {"abcdefghijkm-two"}, "abcdefghijkl", "-one"},
        {"bytes above 127 in the head",
         {"\xC3\xA9t\xC3\xA9 x", "\xC3\xA9t\xC3\xA9 y"},
         {},
         "\xC3\xA9t",
         "\xC3\xA9 y"},
        {"a rest that would begin with a combining mark is passed over",
         {"cafe", "cafe\xCC\x81 noir"},
         {},
         "cafe",
         ""},
        {"passed over, an older one still counts", {"cafe au lait", "cafe\xCC\x81"}, {}, "cafe", " au lait"},
        {"controls stay in the entry (the view shows them)",
         {"echo \x1b]2;x\x07"},
         {},
         "echo",
         " \x1b]2;x\x07"},
    };
    for (const Row& r : rows) {
        HistorySuggester s;
        s.begin_line(&r.session, &r.saved);
        EXPECT_EQ(std::string(s.suggest(r.line)), r.rest) << r.name;
    }
}

// Typing a line and taking it back one character at a time, then typing another: each step is
// what a search of every entry would give, whatever the last search left behind.
TEST(Suggestion, FollowsTheLineAsItIsTypedAndTakenBack) {
    const std::vector<std::string> session = {"git commit -m x", "git checkout main", "cafe\xCC\x81 noir"};
    std::vector<std::string> saved;
    const char* stems[] = {"git c", "git co", "git push", "make -j", "cafe", "cd /etc", "ls -la"};
    for (int i = 0; i < 400; ++i)
        saved.push_back(std::string(stems[i % 7]) + (i % 3 == 0 ? "" : " " + std::to_string(i)));
    HistorySuggester s;
    s.begin_line(&session, &saved);
    const std::vector<std::string> typed = {
        "git checkout mainline", "git push 1", "cafe\xCC\x81 x", "make -j 99", "zzz", "ls -la 20"};
    for (const std::string& t : typed) {
        for (std::size_t n = 1; n <= t.size(); ++n) {
            const std::string line = t.substr(0, n);
            EXPECT_EQ(std::string(s.suggest(line)), reference(session, saved, line)) << "typing " << line;
        }
        for (std::size_t n = t.size(); n-- > 1;) {
            const std::string line = t.substr(0, n);
            EXPECT_EQ(std::string(s.suggest(line)), reference(session, saved, line))
                << "taking back to " << line;
        }
    }
}

// The saved list grows as shells append to the file, or is read anew after it was cut back.
TEST(Suggestion, FollowsTheSavedListFromLineToLine) {
    const std::vector<std::string> none;
    std::vector<std::string> saved = {"ssh alpha", "ssh beta"};
    HistorySuggester s;
    s.begin_line(&none, &saved);
    EXPECT_EQ(std::string(s.suggest("ssh ")), "beta");
    saved.push_back("ssh gamma");  // another shell saved a line
    s.begin_line(&none, &saved);
    EXPECT_EQ(std::string(s.suggest("ssh ")), "gamma");
    EXPECT_EQ(std::string(s.suggest("ssh a")), "lpha");
    saved = {"ssh delta"};  // the file was cut back and read again
    s.begin_line(&none, &saved);
    EXPECT_EQ(std::string(s.suggest("ssh ")), "delta");
    EXPECT_EQ(std::string(s.suggest("ssh a")), "");
    // Changed under it in the middle of a line (a Ctrl-R read the file): read again, not misread.
    saved.push_back("ssh epsilon");
    EXPECT_EQ(std::string(s.suggest("ssh ")), "epsilon");
    s.begin_line(&none, nullptr);
    EXPECT_EQ(std::string(s.suggest("ssh ")), "");
}

TEST(Suggestion, NextWordLength) {
    const std::vector<std::pair<std::string, std::size_t>> rows = {
        {" commit -m x", 7},         {"commit -m", 6}, {" -m x", 3}, {"   ", 3}, {"", 0}, {"/usr/bin", 4},
        {" \xC3\xA9t\xC3\xA9 x", 6},
    };
    for (const auto& [rest, n] : rows) EXPECT_EQ(next_word_length(rest), n) << "'" << rest << "'";
}

// The keys that take the suggestion at the line's end, and what each does elsewhere. The line
// marks the cursor with ^.
TEST(Suggestion, KeysAtTheLineEndTakeIt) {
    struct Row {
        const char* name;
        std::string before;
        Key key;
        std::string after;
    };
    const Key right = named(KeyCode::Right), end = named(KeyCode::End),
              ctrl_right = named(KeyCode::Right, Mods::Ctrl);
    const std::vector<Row> rows = {
        {"Right takes all", "git c^", right, "git commit -m x^"},
        {"End takes all", "git c^", end, "git commit -m x^"},
        {"Ctrl-E takes all", "git c^", ctrl('e'), "git commit -m x^"},
        {"Ctrl-F takes all", "git c^", ctrl('f'), "git commit -m x^"},
        {"Alt-F takes the rest of the word", "git c^", alt('f'), "git commit^"},
        {"Ctrl-Right takes the rest of the word", "git c^", ctrl_right, "git commit^"},
        {"Alt-F then the next word", "git commit^", alt('f'), "git commit -m^"},
        {"Right inside the line moves", "git ^c", right, "git c^"},
        {"End inside the line moves", "g^it c", end, "git c^"},
        {"Alt-F inside the line moves", "^git c", alt('f'), "git ^c"},
        {"no suggestion: Right does nothing", "ls^", right, "ls^"},
        {"no suggestion: Alt-F does nothing", "ls^", alt('f'), "ls^"},
        {"other keys leave it", "git c^", ctrl('b'), "git ^c"},
    };
    const std::vector<std::string> session = {"git commit -m x"};
    for (const Row& r : rows) {
        HistorySuggester sug;
        sug.begin_line(&session, nullptr);
        EditContext c{nullptr, [&sug](std::string_view line) { return sug.suggest(line); }};
        LineState s;
        const std::size_t at = r.before.find('^');
        s.text = r.before.substr(0, at) + r.before.substr(at + 1);
        s.cursor = at;
        s = apply_key(std::move(s), r.key, c);
        EXPECT_EQ(s.text.substr(0, s.cursor) + "^" + s.text.substr(s.cursor), r.after) << r.name;
        EXPECT_FALSE(s.refused) << r.name;
    }
}

}  // namespace
