// The line editor's bindings without a terminal: a line with its cursor marked ^, the keys
// pressed through the editor's own key table, and the line and cursor they leave. What needs
// a terminal (the echo, wrapping, popups, the cursor shape) is in tests/pty.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "base/globals.h"
#include "editor/edits.h"
#include "editor/history.h"
#include "editor/key_bindings.h"
#include "editor/line_state.h"
#include "terminal/key.h"

namespace {

// Keys pressed one after another; text stands for one key per character.
struct Keys {
    // Order matters: check_rows feeds these to apply_key from front to back, and operator+ appends
    // at the end.
    std::vector<Key> list;
    Keys() = default;
    Keys(Key k) : list{k} {}  // NOLINT: a single key reads best as itself
    // Decodes UTF-8 into one key per code point, so a letter with a combining accent makes two
    // keys while a wide character makes one. The text must be well-formed and end in NUL, because
    // the lead byte alone decides how many bytes are read.
    Keys(const char* text) {  // NOLINT: so does typed text
        for (std::size_t i = 0; text[i] != '\0';) {
            const auto c = static_cast<unsigned char>(text[i]);
            const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The shift leaves just the payload bits of a multi-byte lead. For e6 bc a2, n is 3
            // and the mask 0x0F, so cp starts at 6; the loop adds 0x3C and 0x22, six bits each,
            // giving 0x6F22. ASCII skips the mask, since 0x7F >> 1 would turn 'a' (0x61) into '!'
            // (0x21).
            char32_t cp = n == 1 ? c : c & (0x7F >> n);
            for (std::size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            list.push_back(text_key(cp));
            i += n;
        }
    }
};
// Takes the left side by value, so the sequence passed in is not changed. The implicit
// constructors let a key or a text stand on the right: Keys(K) + "12" + Left is four keys.
Keys operator+(Keys a, const Keys& b) {
    a.list.insert(a.list.end(), b.list.begin(), b.list.end());
    return a;
}
// Gives an empty sequence when n is zero or less.
Keys times(int n, const Keys& k) {
    Keys out;
    for (int i = 0; i < n; ++i) out = out + k;
    return out;
}

// These must stay above the row tables: namespace-scope objects in one source file are initialized
// from top to bottom, and the tables copy these keys when they are built.
const Key Home = named(KeyCode::Home), End = named(KeyCode::End), Left = named(KeyCode::Left),
          Right = named(KeyCode::Right), Up = named(KeyCode::Up), Down = named(KeyCode::Down),
          Ins = named(KeyCode::Insert), Del = named(KeyCode::Delete), Bs = named(KeyCode::Backspace),
          Esc = named(KeyCode::Escape), F1 = named(KeyCode::F1), CtrlLeft = named(KeyCode::Left, Mods::Ctrl),
          CtrlRight = named(KeyCode::Right, Mods::Ctrl), CtrlHome = named(KeyCode::Home, Mods::Ctrl),
          CtrlEnd = named(KeyCode::End, Mods::Ctrl), AltBs = named(KeyCode::Backspace, Mods::Alt),
          PgUp = named(KeyCode::PgUp), ShiftTab = named(KeyCode::Tab, Mods::Shift);

// The first ^ is taken out and its byte offset becomes the cursor: "ab^cd" gives "abcd" with the
// cursor at 2. A mark is required. Without one, find returns npos, at + 1 wraps to 0, and the text
// comes out doubled.
LineState from_marked(const std::string& marked) {
    LineState s;
    const std::size_t at = marked.find('^');
    s.text = marked.substr(0, at) + marked.substr(at + 1);
    s.cursor = at;
    return s;
}

// The inverse of from_marked, so a single string comparison covers both text and cursor. A cursor
// beyond the text makes substr throw, which fails the test instead of passing unnoticed.
std::string marked(const LineState& s) { return s.text.substr(0, s.cursor) + "^" + s.text.substr(s.cursor); }

struct Row {
    const char* name;
    std::string before;  // the line, ^ the cursor
    Keys keys;
    std::string after;
    // Checked for rows that leave it out as well, so an unexpected refusal fails them even when
    // the line is right.
    bool refused = false;  // the last key was refused (the bell)
};

// Applies each row's keys from its line, with `history` as the session's (fresh for each row,
// its browse cursor where a new line puts it); every key starts in insert mode.
void check_rows(const std::vector<Row>& rows, const std::vector<std::string>& history = {},
                std::set<std::size_t>* pressed = nullptr) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        History h;
        for (const std::string& line : history) h.add(line);
        h.rewind_cursor();
        // An empty history becomes a null pointer, which is how the rows without history are run.
        // The context is made once per row: it lasts across the row's keys, but nothing kept by
        // one row can reach the next, as "Ctrl-Y with nothing deleted yet" needs.
        EditContext context{history.empty() ? nullptr : &h, {}};
        LineState s = from_marked(r.before);
        for (const Key& k : r.keys.list) {
            // The state returned for one key is the input of the next, so modes and repeated keys
            // build up within a row.
            s = apply_key(std::move(s), k, context);
            if (pressed != nullptr) {
                const auto table = editor_bindings();
                // Marks the index of every entry with this key, whether or not the row's
                // expectations then hold: this measures coverage, not correctness.
                for (std::size_t i = 0; i < table.size(); ++i)
                    if (table[i].key == k) pressed->insert(i);
            }
        }
        EXPECT_EQ(marked(s), r.after) << r.name;
        EXPECT_EQ(s.refused, r.refused) << r.name;
    }
}

const Key A = ctrl('a'), B = ctrl('b'), D = ctrl('d'), E = ctrl('e'), F = ctrl('f'), K = ctrl('k'),
          N = ctrl('n'), P = ctrl('p'), U = ctrl('u'), W = ctrl('w'), Y = ctrl('y'), AltB = alt('b'),
          AltD = alt('d'), AltF = alt('f'), AltDot = alt('.');

// Word moves to the right stop at the start of the next word, and moves to the left at the start
// of a word; with no such word the cursor stays. In the cluster row, the second Left is at the
// start already, so Right must cross both code points to pass; stepping by code point would stop
// between the letter and its accent. The split literals in the last word row keep the "e" from
// being read as another hex digit of \x9f.
const std::vector<Row> kMoves = {
    {"typing", "^", "abcd", "abcd^"},
    {"typing in the middle", "ab^d", "c", "abc^d"},
    {"Ctrl-A", "abcd^", A, "^abcd"},
    {"Home", "ab^cd", Home, "^abcd"},
    {"Ctrl-E", "^abcd", E, "abcd^"},
    {"End", "a^bcd", End, "abcd^"},
    {"Ctrl-B", "abcd^", B, "abc^d"},
    {"Left", "abcd^", Keys(Left) + Left, "ab^cd"},
    {"Left at the start", "^ab", Left, "^ab"},
    {"Ctrl-F", "^abcd", F, "a^bcd"},
    {"Right", "^abcd", Right, "a^bcd"},
    {"Right at the end", "ab^", Right, "ab^"},
    {"Left and Right step over a cluster", "e\xcc\x81^x", Keys(Left) + Left + Right, "e\xcc\x81^x"},
    {"Alt-F", "^ab cd ef", AltF, "ab ^cd ef"},
    {"Ctrl-Right", "^ab cd ef", Keys(CtrlRight) + CtrlRight, "ab cd ^ef"},
    {"word right inside the last word", "ab c^d", CtrlRight, "ab c^d"},
    {"word right from a blank", "ab ^ cd", CtrlRight, "ab  ^cd"},
    {"Alt-B", "ab cd^", AltB, "ab ^cd"},
    {"Ctrl-Left", "ab cd ef^", Keys(CtrlLeft) + CtrlLeft, "ab ^cd ef"},
    {"word left inside the first word", "ab^c", CtrlLeft, "^abc"},
    {"word left over blanks only", " ^ ab", CtrlLeft, " ^ ab"},
    {"word characters are letters and digits", "a.b-c9^", CtrlLeft, "a.b-^c9"},
    {"of every script",
     "gr\xc3\xbc\xc3\x9f"
     "e w\xc3\xb6rld^",
     AltB,
     "gr\xc3\xbc\xc3\x9f"
     "e ^w\xc3\xb6rld"},
    {"unbound keys do nothing", "ab^", Keys(PgUp) + ShiftTab + alt('q') + ctrl('g') + "c", "abc^"},
};

// Two notions of a word meet here. Ctrl-W runs back to a blank, so "a x.y-z/w^" leaves "a ^";
// Alt-Backspace and Alt-D count letters and digits, so "ab x.y-z9^" leaves "ab x.y-^". Alt-D also
// takes the blanks after the word, but only from a word's start at the line's start or after a
// blank: "ls -^la foo" keeps its blank.
const std::vector<Row> kDeletions = {
    {"Backspace at the end", "abcd^", Bs, "abc^"},
    {"Backspace in the middle", "ab^cd", Bs, "a^cd"},
    {"Backspace at the start", "^ab", Bs, "^ab"},
    {"Backspace takes a wide character whole", "a\xe6\xbc\xa2^", Bs, "a^"},
    {"Delete", "^abcd", Del, "^bcd"},
    {"Delete at the end", "ab^", Del, "ab^"},
    {"Ctrl-D with text", "^abcd", D, "^bcd"},
    {"Ctrl-K", "ab^cd", K, "ab^"},
    {"Ctrl-End", "ab^cd", CtrlEnd, "ab^"},
    {"Ctrl-Home", "ab^cd", CtrlHome, "^cd"},
    {"Ctrl-Home at the start", "^abcd", CtrlHome, "^abcd"},
    {"Ctrl-U", "ab^cd", U, "^cd"},
    {"Esc clears the line", "ab^cd", Esc, "^"},
    {"Ctrl-W at the end", "echo ab cd^", W, "echo ab ^"},
    {"Ctrl-W in the middle", "ab cd^ ef", W, "ab ^ ef"},
    {"Ctrl-W inside a word", "ab cd^ef", W, "ab ^ef"},
    {"Ctrl-W at the start", "^ab cd", W, "^ab cd"},
    {"Ctrl-W takes the blanks before the word too", "ab cd  ^", W, "ab ^"},
    {"Ctrl-W: a word runs to a blank", "a x.y-z/w^", W, "a ^"},
    {"Ctrl-W over blanks only", "   ^", W, "^"},
    {"Ctrl-W over wide characters", "ab \xe6\xbc\xa2\xe5\xad\x97^", W, "ab ^"},
    {"Alt-Backspace at the end", "ab x.y-z9^", AltBs, "ab x.y-^"},
    {"Alt-Backspace in the middle", "ab cd^ ef", AltBs, "ab ^ ef"},
    {"Alt-Backspace over separators", "ab ...^", AltBs, "^"},
    {"Alt-Backspace at the start", "^ab cd", AltBs, "^ab cd"},
    {"Alt-Backspace with no word before", "..^ab", AltBs, "..^ab"},
    {"Alt-D at the start takes the blank after the word", "^ab cd", AltD, "^cd"},
    {"Alt-D at a word's start after a blank", "echo ^one two three", AltD, "echo ^two three"},
    {"... and every blank up to the next word", "echo ^one \t two", AltD, "echo ^two"},
    {"... the last word", "echo ^one", AltD, "echo ^"},
    {"Alt-D from the blank before a word", "echo^ one two", AltD, "echo^ two"},
    {"Alt-D at a word's start after a sign keeps the blank", "ls -^la foo", AltD, "ls -^ foo"},
    {"Alt-D in the middle takes the separators before the word", "ab^..cd ef", AltD, "ab^ ef"},
    {"Alt-D inside a word", "a^bcd", AltD, "a^"},
    {"Alt-D at the end", "ab^", AltD, "ab^"},
    {"Alt-D with only separators after", "ab^ ...", AltD, "ab^ ..."},
};

// Most rows move the cursor before Ctrl-Y, since putting the text back in place would look like
// nothing had been deleted. A one-character deletion leaves the kept text alone: in "ab cd^",
// Ctrl-W keeps "cd", the second Ctrl-W removes just "e", and Ctrl-Y brings "cd" back.
const std::vector<Row> kKillAndModes = {
    {"Ctrl-Y with nothing deleted yet", "ab^", Y, "ab^"},
    {"Ctrl-Y after Ctrl-K", "ab^cd", Keys(K) + Home + Y, "cd^ab"},
    {"after Ctrl-End", "ab^cd", Keys(CtrlEnd) + Home + Y, "cd^ab"},
    {"after Ctrl-Home", "ab^cd", Keys(CtrlHome) + End + Y, "cdab^"},
    {"after Ctrl-U", "ab^cd", Keys(U) + End + Y, "cdab^"},
    {"after Ctrl-W", "ab cd^", Keys(W) + Home + Y, "cd^ab "},
    {"after Alt-D", "^ab cd", Keys(AltD) + End + Y, "cdab ^"},
    {"Alt-D then Ctrl-Y puts the word back", "echo ^one two", Keys(AltD) + Y, "echo one ^two"},
    {"after Alt-Backspace", "ab cd^", Keys(AltBs) + Home + Y, "cd^ab "},
    {"twice", "ab^", Keys(U) + Y + Y, "abab^"},
    {"in the middle", "ab^cd", Keys(K) + "12" + Left + Y, "ab1cd^2"},
    {"a one-character deletion is not kept", "ab cd^", Keys(W) + "e" + W + Y, "ab cd^"},
    {"nor Backspace", "ab cd^", Keys(W) + "e" + Bs + Y, "ab cd^"},
    {"Ctrl-Y in overwrite mode writes over the line", "ab^cd", Keys(K) + "123" + Home + Ins + Y, "cd^123"},
    {"Ctrl-Y in overwrite mode at the end appends", "ab^cd", Keys(K) + Ins + Y, "abcd^"},
    {"Insert: overwrite", "^abcd", Keys(Ins) + "XY", "XY^cd"},
    {"overwrite at the end appends", "ab^", Keys(Ins) + "cd", "abcd^"},
    {"overwrite takes a whole cluster", "^e\xcc\x81x", Keys(Ins) + "a", "a^x"},
    {"Insert twice: insert again", "^abcd", Keys(Ins) + Ins + "X", "X^abcd"},
};

TEST(LineEdits, MovesDeletionsKillsAndModes) {
    check_rows(kMoves);
    check_rows(kDeletions);
    check_rows(kKillAndModes);
}

TEST(LineEdits, TheLengthLimitRefusesWholeAndChangesNothing) {
    const std::string full(kTypedMax, 'x');
    // The tail " ab cd" is six bytes, so the line is exactly kTypedMax long. Ctrl-W frees two
    // bytes and the first Ctrl-Y fills them; the second would go two over and is refused whole,
    // not cut to fit.
    const std::string full_words = std::string(kTypedMax - 6, 'x') + " ab cd";
    // The limit counts bytes of the resulting line: the wide character puts three bytes in place
    // of one "x", two too many, though the number of characters would not change.
    check_rows({
        {"typing into a full line", full + "^", "y", full + "^", true},
        {"overwriting at its end", full + "^", Keys(Ins) + "z", full + "^", true},
        {"overwriting inside it is taken", "^" + full, Keys(Ins) + "ab", "ab^" + full.substr(2)},
        {"over a full line a wide character is longer in bytes", "ab^" + full.substr(2),
         Keys(Ins) + "\xe6\xbc\xa2", "ab^" + full.substr(2), true},
        {"the kept text fits back once", full_words + "^", Keys(W) + Y, full_words + "^"},
        {"not twice", full_words + "^", Keys(W) + Y + Y, full_words + "^", true},
    });
    // A recalled line may hold one character more than typing makes: overwriting inside it
    // does not lengthen it.
    const std::string recalled(kLineMax, 'x');
    check_rows({
        {"inserting into a recalled line of 1024", "^" + recalled, "!", "^" + recalled, true},
        {"overwriting inside it", "^" + recalled, Keys(Ins) + "y", "y^" + recalled.substr(1)},
    });
}

TEST(LineEdits, HistoryKeysStepSearchAndInsertLastWords) {
    const std::vector<std::string> history = {"echo a1", "echo b2", "echo a3"};
    // Steps wrap at both ends: four Ups visit a3, b2, a1 and a3 again. F1 compares the text before
    // the cursor without regard to case, takes the entry's own spelling and leaves the cursor in
    // place; "ECHO A" passes over "echo b2". At the start of the line the prefix is empty, so any
    // entry matches.
    check_rows(
        {
            {"Up", "^", Up, "echo a3^"},
            {"Ctrl-P twice", "^", Keys(P) + P, "echo b2^"},
            {"Up wraps to the newest", "^", Keys(Up) + Up + Up + Up, "echo a3^"},
            {"Down from a fresh line gives the oldest", "something longer^", Down, "echo a1^"},
            {"Ctrl-N after Up", "^", Keys(Up) + Up + N, "echo a3^"},
            {"F1 by the prefix before the cursor", "ECHO A^", F1, "echo a^3"},
            {"F1 again", "ECHO A^", Keys(F1) + F1, "echo a^1"},
            {"F1 wraps round", "ECHO A^", Keys(F1) + F1 + F1, "echo a^3"},
            {"F1 with no match keeps the line", "zz to^p", F1, "zz to^p"},
            {"F1 at the start steps back", "^", F1, "^echo a3"},
        },
        history);
    // The blanks after b2 check that an entry's last word is found in spite of trailing blanks.
    const std::vector<std::string> words = {": one a1", ": two b2  ", ": three c.3"};
    // A repeated Alt-. replaces the word it inserted last. In overwrite mode it must first restore
    // what that word covered: "abcdef" becomes "c.3def", goes back to "abcdef", then "b2" covers
    // two characters and leaves "b2cdef". Another key in between ends the run, so the search
    // starts from the newest entry again.
    check_rows(
        {
            {"Alt-. the newest entry's last word", "x ^", AltDot, "x c.3^"},
            {"Alt-. again: the one before instead", "x ^", Keys(AltDot) + AltDot, "x b2^"},
            {"three times", "^", Keys(AltDot) + AltDot + AltDot, "a1^"},
            {"past the oldest entry: refused, the line kept", "x^", times(4, AltDot), "xa1^", true},
            {"in the middle", "x^y", AltDot, "xc.3^y"},
            {"after another key, the newest again", "^", Keys(AltDot) + AltDot + " " + AltDot, "b2 c.3^"},
            {"overwrite mode", "^abcdef", Keys(Ins) + AltDot, "c.3^def"},
            {"again in overwrite mode gives the line back first", "^abcdef", Keys(Ins) + AltDot + AltDot,
             "b2^cdef"},
        },
        words);
    // Without a history the history keys do nothing.
    check_rows({{"no history", "ab^", Keys(Up) + Down + P + N + F1 + AltDot, "ab^"}});
}

// Every key the table binds to an edit is pressed by some row above: a binding added without a
// row of its own fails here.
TEST(LineEdits, EveryEditBindingHasARow) {
    std::set<std::size_t> pressed;
    check_rows(kMoves, {}, &pressed);
    check_rows(kDeletions, {}, &pressed);
    check_rows(kKillAndModes, {}, &pressed);
    // The history rows are local to their own test and do not record, so those keys are pressed
    // here. A null history is enough, as only the pressing counts.
    check_rows({{"history", "^", Keys(Up) + Down + P + N + F1 + AltDot, "^"}}, {}, &pressed);
    const auto table = editor_bindings();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].action.edit == nullptr) continue;  // a command of the editor: tests/pty
        // EXPECT lets the loop go on, so one run reports all the bindings that lack a row.
        EXPECT_TRUE(pressed.count(i) != 0) << "binding " << i << " has no row";
    }
}

// Looks the keys up without running their commands. Esc and Ctrl-D appear here and in kDeletions
// too, so a change to their bindings has to keep both the command and the edit.
TEST(LineEdits, CommandKeysLeaveTheLineToTheEditor) {
    struct Case {
        Key key;
        EditorCommand command;
    } cases[] = {
        {named(KeyCode::Tab), EditorCommand::complete}, {ctrl('c'), EditorCommand::cancel_line},
        {ctrl('l'), EditorCommand::clear_screen},       {ctrl('r'), EditorCommand::search_history},
        {alt('h'), EditorCommand::history_popup},       {alt('x'), EditorCommand::end_shell},
        {ctrl('d'), EditorCommand::end_if_empty},       {Esc, EditorCommand::drop_queue},
    };
    for (const Case& c : cases) {
        const std::optional<KeyAction> a = editor_action(c.key);
        // ASSERT leaves the test here, because the next line dereferences the optional.
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->command, c.command);
    }
    // A key bound to a command alone leaves the line as it was.
    EditContext none;
    const LineState s = apply_key(from_marked("ab^c"), named(KeyCode::Tab), none);
    EXPECT_EQ(marked(s), "ab^c");
}

// "\r\n" counts as one end, not two, and an end at the very end of the text adds no empty line:
// "one\n" gives just "one". An empty line between two others is kept.
TEST(PasteLines, EachLineEndEndsALine) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\rthree\nfour", {"one", "two", "three", "four"}},
        {"a\n\nb", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(paste_lines(c.text), c.lines) << c.text;
    // NUL bytes are dropped; other control bytes stay.
    EXPECT_EQ(paste_lines(std::string("a\0b\tc", 5)), std::vector<std::string>{"ab\tc"});
}

}  // namespace
