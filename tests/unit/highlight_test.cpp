// The colours of a line: which words are command words, what they are judged, and the quoted
// strings and operators around them; and which colours the environment allows.
#include "editor/highlight.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// One letter per byte: . plain, c a command word that runs, x one that names nothing, q quoted,
// o an operator.
std::string letters(const std::vector<CellStyle>& styles) {
    // There is no default case: a style outside these six would add no letter, and the shorter
    // string would fail the comparison. No row below expects s, so a suggestion style in a result
    // fails too.
    std::string out;
    for (const CellStyle s : styles) {
        switch (s) {
        case CellStyle::plain: out += '.'; break;
        case CellStyle::command: out += 'c'; break;
        case CellStyle::bad_command: out += 'x'; break;
        case CellStyle::quoted: out += 'q'; break;
        case CellStyle::separator: out += 'o'; break;
        case CellStyle::suggestion: out += 's'; break;
        }
    }
    return out;
}

// A shell that knows a few commands; "src" is a directory, entered only when alone.
WordKind judge(std::string_view word, bool alone) {
    // The last name keeps its quotes because command words arrive here as typed.
    static const std::set<std::string_view> known = {"ls", "echo", "grep", "cd", "true", "\"my prog\""};
    // The word fi is neither here nor in the set, so it is judged nothing: the row ending in ";
    // fi" expects xx there.
    if (word == "if" || word == "then" || word == "!") return WordKind::keyword;
    // This has to come before the lookup: $EDITOR and *.sh are not in the set and would be judged
    // nothing, where the rows expect them plain.
    if (word.find('$') != std::string_view::npos || word.find('*') != std::string_view::npos)
        return WordKind::unknown;
    // In "src x" the argument makes alone false and gives xxx; in "src | ls" the pipe ends the
    // command, so src is still alone and gives ccc.
    if (word == "src") return alone ? WordKind::runs : WordKind::nothing;
    return known.count(word) ? WordKind::runs : WordKind::nothing;
}

TEST(Highlight, CommandWordsQuotesAndOperators) {
    struct Row {
        std::string line, styles;
    };
    // Each styles string lines up with its line byte by byte. In "ls 2>err; nope" the 2 belongs to
    // the operator (oo), err is plain, and the semicolon puts nope in command position.
    // Assignments and redirection targets are passed over, so in "> out ls" the command is ls. A
    // substitution outside quotes stays plain; inside double quotes it is quoted up to the outer
    // closing mark.
    const std::vector<Row> rows = {
        {"ls -l", "cc..."},
        {"lss -l", "xxx..."},
        {"echo a | grep b", "cccc...o.cccc.."},
        {"echo a | grp b", "cccc...o.xxx.."},
        {"echo a;ls", "cccc..occ"},
        {"echo a; nope", "cccc..o.xxxx"},
        {"true && ls || nope", "cccc.oo.cc.oo.xxxx"},
        {"(ls)", "occo"},
        {"( nope )", "o.xxxx.o"},
        {"sleep 1 & ls", "xxxxx...o.cc"},
        {"echo 'a | b' \"c;d\"", "cccc.qqqqqqq.qqqqq"},
        {"echo \"a \\\" b\" ok", "cccc.qqqqqqqq..."},
        {"echo 'unclosed | ls", "cccc.qqqqqqqqqqqqqq"},
        {"echo $(ls | nope) x", "cccc..............."},
        {"echo \"$(a \"b\" c)\"", "cccc.qqqqqqqqqqqq"},
        {"echo `a|b` ls", "cccc........."},
        {"echo a\\;ls", "cccc......"},
        {"\"my prog\" x", "ccccccccc.."},
        {"FOO=1 BAR=\"x y\" ls", "..........qqqqq.cc"},
        {"FOO=1", "....."},
        {"> out ls", "o.....cc"},
        {"ls 2>err; nope", "cc.oo...o.xxxx"},
        {"echo a >> b && ls", "cccc...oo...oo.cc"},
        {"if true; then ls; fi", "cc.cccco.cccc.cco.xx"},
        {"! nope", "c.xxxx"},
        {"$EDITOR x", "........."},
        {"*.sh", "...."},
        {"src", "ccc"},
        {"src x", "xxx.."},
        {"src | ls", "ccc.o.cc"},
        {"ls # | nope", "cc........."},
        {"  ls", "..cc"},
        {"", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(letters(highlight_line(r.line, judge)), r.styles) << "'" << r.line << "'";
}

TEST(Highlight, CommandWordsReachTheJudgeAsTyped) {
    std::map<std::string, int> asked;
    // The suffix keeps the two values of alone apart, and the count would show a word judged
    // twice.
    const ClassifyWord count = [&](std::string_view word, bool alone) {
        ++asked[std::string(word) + (alone ? "/alone" : "")];
        return WordKind::runs;
    };
    highlight_line("'a b' x; \"c\"|d", count);
    // The argument x keeps 'a b' from being alone; the pipe ends "c" and the line ends d, so both
    // are. Arguments are not put to the judge, so x is missing.
    const std::map<std::string, int> want = {{"'a b'", 1}, {"\"c\"/alone", 1}, {"d/alone", 1}};
    EXPECT_EQ(asked, want);
}

TEST(Highlight, ColoursAndSuggestionFromTheEnvironment) {
    struct Row {
        const char* term;  // null: unset
        const char* no_color;
        const char* suggest;
        Colours colours;
        bool suggests;
    };
    const std::vector<Row> rows = {
        {"xterm-256color", nullptr, nullptr, Colours::ansi, true},
        {"xterm-256color", "1", nullptr, Colours::mono, true},
        {"xterm-256color", "", nullptr, Colours::ansi, true},
        {"xterm-256color", nullptr, "off", Colours::ansi, false},
        {"xterm-256color", nullptr, "OFF", Colours::ansi, false},
        {"xterm-256color", nullptr, "0", Colours::ansi, false},
        {"xterm-256color", nullptr, "on", Colours::ansi, true},
        {"linux", nullptr, nullptr, Colours::console, true},
        {"dumb", nullptr, nullptr, Colours::none, false},
        {"vt100", nullptr, nullptr, Colours::mono, true},
        {"xterm-mono", nullptr, nullptr, Colours::mono, true},
        {"ansi-m", nullptr, nullptr, Colours::mono, true},
        {nullptr, nullptr, nullptr, Colours::mono, true},
        {"tmux-256color", nullptr, nullptr, Colours::ansi, true},
    };
    // Null and empty must stay distinct: an empty NO_COLOR is set, yet its row still expects ansi.
    auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    // All three variables are set or removed for each row, so nothing carries over from the row
    // before.
    for (const Row& r : rows) {
        set("TERM", r.term);
        set("NO_COLOR", r.no_color);
        set("KESTRUNE_SUGGEST", r.suggest);
        const LookSettings got = look_settings_from_environment();
        EXPECT_EQ(got.colours, r.colours)
            << (r.term ? r.term : "(unset)") << " " << (r.no_color ? r.no_color : "-");
        EXPECT_EQ(got.suggest, r.suggests)
            << (r.term ? r.term : "(unset)") << " " << (r.suggest ? r.suggest : "-");
    }
    set("NO_COLOR", nullptr);
    set("KESTRUNE_SUGGEST", nullptr);
}

}  // namespace
