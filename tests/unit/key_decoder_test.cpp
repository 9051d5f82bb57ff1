// The key decoder, fed byte strings as terminals send them.
#include "terminal/key_decoder.h"

#include <ostream>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// How a failed row shows its keys.
void PrintTo(const Key& k, std::ostream* os) {
    *os << "{code " << static_cast<int>(k.code) << ", ch " << static_cast<unsigned long>(k.ch) << ", mods "
        << static_cast<int>(k.mods) << "}";
}

namespace {

const Key kPasteMark = named(KeyCode::Paste);  // stands for kPasteStart in the decoded keys

// Decodes a whole byte string as if it had arrived at once and nothing followed, giving the
// keys the editor would read.
std::vector<Key> keys(std::string_view bytes) {
    std::vector<Key> out;
    // Each pass decodes one item from the front and cuts it off, so the view shrinks until nothing
    // is left. Empty input skips the loop and gives no keys.
    while (!bytes.empty()) {
        // The false says that no more bytes are coming, which forces a decision on a prefix: a
        // single ESC must come out as Escape here, while the same byte with true must give
        // kNeedMore.
        const DecodedKey k = decode_key(bytes, false);
        EXPECT_NE(k.status, DecodedKey::kNeedMore);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a function that returns a vector.
        EXPECT_GT(k.consumed, 0u) << "stuck on " << testing::PrintToString(std::string(bytes));
        // The failed expectation above does not stop the function, and with nothing consumed the
        // view would stay the same and the loop would never end.
        if (k.consumed == 0) break;
        // A dropped sequence matches none of the status checks, so it adds nothing to the list,
        // yet its bytes are still removed below.
        if (k.status == DecodedKey::kKey) out.push_back(k.key);
        // Bytes that form no character become one key apiece, in the order they came: "\xe6\x97"
        // gives raw 0xe6, then raw 0x97. The expected rows hold whether the decoder hands such
        // bytes over together or one per call.
        if (k.status == DecodedKey::kRawBytes)
            for (std::size_t i = 0; i < k.consumed && i < bytes.size(); ++i)
                out.push_back(raw_byte_key(static_cast<unsigned char>(bytes[i])));
        // This must come after the raw bytes have been copied out, since they are read from the
        // front of the same view.
        bytes.remove_prefix(k.consumed);
        if (k.status == DecodedKey::kPasteStart) out.push_back(kPasteMark);
        // A copy, because skip_sequence_rest updates the state it is given and k is const.
        SequenceRest rest = k.rest;  // as the keyboard does with an unfinished sequence
        // A dropped sequence may end before its terminator has been read. The remaining bytes
        // belong to it and must be skipped before decode_key sees them, or they would be decoded
        // as typed text. The state turns to kNone once the end is found, and what follows goes
        // back to the outer loop.
        while (rest != SequenceRest::kNone && !bytes.empty()) {
            const std::size_t n = skip_sequence_rest(bytes, rest, false);
            bytes.remove_prefix(n);
            // Only the inner loop is left, so the ESC stays in the view and the next outer pass
            // decodes it as a key. The state is created anew in that pass, so the unfinished
            // string is forgotten.
            if (n == 0) break;  // a string's ESC with nothing after it: a key after all
        }
    }
    return out;
}

// Takes a code point, not a byte: the two bytes "\xc3\xa4" are expected as the single key t(0xe4).
Key t(char32_t c) { return text_key(c); }
Key k(KeyCode code, Mods mods = Mods::None) { return named(code, mods); }
constexpr Mods kCtrl = Mods::Ctrl, kAlt = Mods::Alt, kShift = Mods::Shift;

struct Row {
    const char* name;
    // A std::string and not a C string, since input may hold NUL bytes. Such a row must give its
    // length, as in std::string("\0x", 2); built from the bare literal it would be empty and test
    // nothing.
    std::string bytes;
    // The complete list in order, so a key too many fails a row just as a missing one does. An
    // empty list means that the input must vanish without a trace.
    std::vector<Key> want;
};

// Different encodings of a key must decode to the same Key, so the code that reads keys needs no
// knowledge of the terminal. In the xterm forms the second parameter is 1 plus a sum of Shift 1,
// Alt 2 and Ctrl 4. Thus 5 is Ctrl, 6 is Ctrl with Shift and 7 is Ctrl with Alt; for the Left
// arrow all three are expected as plain Ctrl-Left.
TEST(KeyDecoder, EveryFormOfEveryKey) {
    using enum KeyCode;
    // Some literals are split because a hex escape swallows every hex digit after it: "\x1bf"
    // would be one escape with the value 0x1bf, not ESC and the letter f. Keep the split when
    // adding a row whose next character is a digit or a letter from a to f, in either case.
    const std::vector<Row> rows = {
        {"plain text", "a~\x01", {t('a'), t('~'), ctrl('a')}},
        {"control bytes",
         "\t\r\n\a\x1c\x1d\x1e\x1f",
         {k(Tab), k(Enter), ctrl('j'), ctrl('g'), ctrl('\\'), ctrl(']'), ctrl('^'), ctrl('_')}},
        {"DEL is Backspace", "\x7f", {k(Backspace)}},
        {"Ctrl-H is Backspace", "\x08", {k(Backspace)}},
        {"NUL is no key", std::string("\0x", 2), {t('x')}},
        {"Up CSI", "\x1b[A", {k(Up)}},
        {"Up SS3", "\x1bOA", {k(Up)}},
        {"Down Left Right", "\x1b[B\x1b[D\x1b[C", {k(Down), k(Left), k(Right)}},
        {"Home forms", "\x1b[1~\x1b[7~\x1b[H\x1bOH", {k(Home), k(Home), k(Home), k(Home)}},
        {"End forms", "\x1b[4~\x1b[8~\x1b[F\x1bOF", {k(End), k(End), k(End), k(End)}},
        {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {k(PgUp), k(PgDn), k(Insert), k(Delete)}},
        {"F1 forms", "\x1bOP\x1b[11~\x1b[[A", {k(F1), k(F1), k(F1)}},
        {"F2-F4 SS3", "\x1bOQ\x1bOR\x1bOS", {k(F2), k(F3), k(F4)}},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[21~\x1b[[E", {k(F5), k(F6), k(F10), k(F5)}},
        {"F11 F12", "\x1b[23~\x1b[24~", {k(F11), k(F12)}},
        {"Ctrl-Left xterm and rxvt", "\x1b[1;5D\x1bOd", {k(Left, kCtrl), k(Left, kCtrl)}},
        {"Ctrl-Right xterm and rxvt", "\x1b[1;5C\x1bOc", {k(Right, kCtrl), k(Right, kCtrl)}},
        {"Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {k(Home, kCtrl), k(End, kCtrl)}},
        {"Ctrl-Home rxvt", "\x1b[7^\x1b[8^", {k(Home, kCtrl), k(End, kCtrl)}},
        {"Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {k(PgUp, kCtrl), k(PgDn, kCtrl)}},
        {"Shift-arrows are arrows", "\x1b[1;2A\x1b[a", {k(Up), k(Up)}},
        {"Ctrl-Shift-Left is Ctrl-Left", "\x1b[1;6D", {k(Left, kCtrl)}},
        {"Ctrl-Alt-Left is Ctrl-Left", "\x1b[1;7D", {k(Left, kCtrl)}},
        {"Alt-Up", "\x1b[1;3A", {k(Up, kAlt)}},
        {"Shift-F1 Ctrl-F1 Alt-F1",
         "\x1b[1;2P\x1b[1;5P\x1b[1;3P",
         {k(F1, kShift), k(F1, kCtrl), k(F1, kAlt)}},
        {"Shift-Tab", "\x1b[Z", {k(Tab, kShift)}},
        {"Alt-letters",
         "\x1bx\x1bh\x1b"
         "f\x1b"
         "b\x1bv\x1bq\x1bp\x1b"
         "a\x1bl\x1bz\x1bm",
         {alt('x'), alt('h'), alt('f'), alt('b'), alt('v'), alt('q'), alt('p'), alt('a'), alt('l'), alt('z'),
          alt('m')}},
        {"Alt-Shift-letter", "\x1bX", {alt('x')}},
        {"Alt-Backspace", "\x1b\x7f", {k(Backspace, kAlt)}},
        {"Alt-Backspace as ESC BS", "\x1b\x08", {k(Backspace, kAlt)}},
        {"Alt-D",
         "\x1b"
         "d\x1b"
         "D",
         {alt('d'), alt('d')}},
        {"Alt-.", "\x1b.", {alt('.')}},
        {"lone Esc", "\x1b", {k(Escape)}},
        {"Esc twice", "\x1b\x1b", {k(Escape), k(Escape)}},
        {"Esc O alone is Alt-O", "\x1bO", {alt('o')}},
        {"keypad Enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {k(Enter), t('0'), t('9'), t('+')}},
        {"unknown CSI dropped whole", "\x1b[99~x", {t('x')}},
        {"private CSI dropped whole", "\x1b[?1;2cx", {t('x')}},
        {"mouse report dropped", "\x1b[<0;12;5Mx", {t('x')}},
        {"focus event dropped", "\x1b[Ix", {t('x')}},
        {"kitty CSI u dropped", "\x1b[97;5ux", {t('x')}},
        {"unknown SS3 dropped", "\x1bOzx", {t('x')}},
        {"Alt-digit and Alt-sign are Alt keys, not text",
         "\x1b"
         "1\x1b.x",
         {alt('1'), alt('.'), t('x')}},
        {"Alt with a control key dropped", "\x1b\x01x", {t('x')}},
        {"sequence broken by a control byte", "\x1b[1;\rx", {k(Enter), t('x')}},
        {"long parameter list dropped whole", "\x1b[" + std::string(200, '1') + "~x", {t('x')}},
        {"long SS3 parameters dropped whole", "\x1bO" + std::string(100, ';') + "Px", {t('x')}},
        {"an overlong sequence broken off by a key", "\x1b[" + std::string(80, '2') + "\x01", {ctrl('a')}},
        {"Alt with a non-ASCII key types the key", "\x1b\xc3\xa4", {t(0xe4)}},
        {"huge parameter does not overflow", "\x1b[99999999999999999999~x", {t('x')}},
        {"rxvt Shift-Insert ends with $", "\x1b[2$", {k(Insert)}},
        {"Ctrl-F3 in the CSI form", "\x1b[1;5R", {k(F3, kCtrl)}},
        {"Esc and P alone is Alt-P", "\x1bP", {alt('p')}},
        {"paste start mark", "\x1b[200~a", {kPasteMark, t('a')}},
        {"stray paste end mark dropped", "\x1b[201~a", {t('a')}},
    };
    // A failed EXPECT lets the loop go on, so one run reports every broken row by its name.
    for (const Row& r : rows) EXPECT_EQ(keys(r.bytes), r.want) << r.name;
}

// The bits show what the rows expect: in "\xc3\xbc" the lead byte gives 3 and the next 0x3c, and 3
// * 64 + 0x3c is 0xfc. By the same sum "\xc0\xaf" would be 0x2f, a slash in two bytes,
// "\xed\xa0\x80" the surrogate 0xd800 and "\xf4\x90\x80\x80" 0x110000. UTF-8 forbids all three, so
// they must stay separate raw bytes.
TEST(KeyDecoder, Utf8IsOneKeyPerCharacter) {
    // A character is one key however many bytes it has; a byte that belongs to no character is
    // a key of its own that types that byte. Either way the bytes reach the line as typed.
    const std::vector<Row> rows = {
        {"two bytes", "\xc3\xbc", {t(0xfc)}},
        {"three bytes", "\xe6\x97\xa5x", {t(0x65e5), t('x')}},
        {"four bytes", "\xf0\x9f\x98\x80", {t(0x1f600)}},
        {"lead byte without its rest", "\xc3x", {raw_byte_key(0xc3), t('x')}},
        {"lead byte before a key",
         "\xe6\x97\x1b[A",
         {raw_byte_key(0xe6), raw_byte_key(0x97), named(KeyCode::Up)}},
        {"stray continuation byte", "\xbf", {raw_byte_key(0xbf)}},
        {"the rest of a broken character is not a control",
         "\xe6\x9b"
         "x",
         {raw_byte_key(0xe6), raw_byte_key(0x9b), t('x')}},
        {"overlong form", "\xc0\xaf", {raw_byte_key(0xc0), raw_byte_key(0xaf)}},
        {"overlong three-byte form",
         "\xe0\x80\xaf",
         {raw_byte_key(0xe0), raw_byte_key(0x80), raw_byte_key(0xaf)}},
        {"surrogate", "\xed\xa0\x80", {raw_byte_key(0xed), raw_byte_key(0xa0), raw_byte_key(0x80)}},
        {"beyond U+10FFFF",
         "\xf4\x90\x80\x80",
         {raw_byte_key(0xf4), raw_byte_key(0x90), raw_byte_key(0x80), raw_byte_key(0x80)}},
        {"never a lead byte", "\xff", {raw_byte_key(0xff)}},
    };
    for (const Row& r : rows) {
        // Both expectations below carry the row's name through this trace, though only one has a
        // message of its own.
        SCOPED_TRACE(r.name);
        const std::vector<Key> got = keys(r.bytes);
        EXPECT_EQ(got, r.want);
        std::string typed;
        // The round trip back to bytes: key_text turns each text key into what it types, and keys
        // such as Up are passed over because they type nothing.
        for (const Key& key : got)
            if (is_text(key)) typed += key_text(key);
        // Only the bytes before the first ESC can be typed text. For "\xe6\x97\x1b[A" that is
        // position 2, so two bytes are expected; without an ESC, find gives npos and substr takes
        // the whole string.
        const std::size_t sequence = r.bytes.find('\x1b');
        EXPECT_EQ(typed, r.bytes.substr(0, sequence)) << "the line must get the bytes typed";
    }
}

// is_text decides which keys are put into the line, so a raw byte must count as text although it
// is no complete character.
TEST(KeyDecoder, OnlyPlainCharactersAreText) {
    EXPECT_TRUE(is_text(text_key('a')));
    EXPECT_TRUE(is_text(text_key(0x65e5)));
    EXPECT_TRUE(is_text(raw_byte_key(0xc3)));
    // The keys 0x7f and 0x1b are built with text_key on purpose: a control character must be
    // refused even when it is wrapped as text. A modifier also rules a key out, so Alt-1 types no
    // digit.
    for (const Key& key : {ctrl('a'), alt('a'), alt('1'), text_key(0x7f), text_key(0x1b), named(KeyCode::Tab),
                           named(KeyCode::Enter), named(KeyCode::Up)})
        EXPECT_FALSE(is_text(key)) << testing::PrintToString(key);
}

// The x after most replies is a probe: if it is missing, the decoder swallowed too much, and if
// other keys come with it, part of the reply leaked. Near twins matter here: "\x1b[1;60R" is a
// cursor report, while the key table expects "\x1b[1;5R" to be Ctrl-F3. In the legacy mouse report
// a position is sent plus 32, so column 96 is byte 128, the first one outside ASCII.
TEST(KeyDecoder, TerminalRepliesAreNeverKeys) {
    // Whatever a terminal answers (or sends by itself) is read whole and dropped: not one byte
    // of it may reach the line as typed text.
    const std::vector<Row> rows = {
        {"title reply ended by ESC backslash", "\x1b]lOld Title\x1b\\x", {t('x')}},
        {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\ax", {t('x')}},
        {"OSC with UTF-8 text", "\x1b]l\xc3\xa4 title\x1b\\x", {t('x')}},
        {"DCS reply", "\x1bP1$r0m\x1b\\x", {t('x')}},
        {"APC reply", "\x1b_Gi=1;OK\x1b\\x", {t('x')}},
        {"PM string", "\x1b^private\x1b\\x", {t('x')}},
        {"long OSC", "\x1b]l" + std::string(5000, 't') + "\x1b\\x", {t('x')}},
        {"cursor position report", "\x1b[12;40Rx", {t('x')}},
        {"cursor report on row 1 past the modifiers", "\x1b[1;60Rx", {t('x')}},
        {"extended cursor report", "\x1b[?12;40;1Rx", {t('x')}},
        {"focus in and out", "\x1b[I\x1b[Ox", {t('x')}},
        {"primary device attributes", "\x1b[?62;22cx", {t('x')}},
        {"secondary device attributes", "\x1b[>41;390;0cx", {t('x')}},
        {"private mode report", "\x1b[?2004;2$yx", {t('x')}},
        {"ANSI mode report", "\x1b[4;2$yx", {t('x')}},
        {"window size report", "\x1b[8;25;80tx", {t('x')}},
        // A legacy mouse report: the button, the column and the row as bytes of 32 and up.
        {"mouse press at the top left", "\x1b[M !!x", {t('x')}},
        {"mouse release", "\x1b[M#!!x", {t('x')}},
        {"mouse report past column 95", "\x1b[M \xff\xa0x", {t('x')}},
        {"mouse report after an 8-bit CSI", "\x9bM !!x", {t('x')}},
        {"mouse reports one after another", "\x1b[M !!\x1b[M#!!x", {t('x')}},
        {"mouse report broken off by Enter", "\x1b[M \rx", {named(KeyCode::Enter), t('x')}},
        {"mouse report cut short", "\x1b[M !", {}},
        // A stray introducer gives up at the first control byte, which is a key again.
        {"string broken off by Enter", "\x1b]abc\rx", {named(KeyCode::Enter), t('x')}},
        {"string broken off by a key sequence", "\x1b]abc\x1b[Ax", {named(KeyCode::Up), t('x')}},
        {"string ended by nothing", "\x1b]abc", {}},
        {"a reply read whole keeps its carriage returns", "\x1b]l; id\r; id\r\x1b\\x", {t('x')}},
    };
    for (const Row& r : rows) EXPECT_EQ(keys(r.bytes), r.want) << r.name;
}

// An 8-bit control is its 7-bit form's second byte plus 0x40: ESC [ is 0x9b, ESC O is 0x8f and ESC
// ] is 0x9d. In UTF-8 a 0xc2 comes before it. A string must end in the encoding it began in,
// because 0x9c is also the second byte of U+00DC and would otherwise cut a UTF-8 title short.
TEST(KeyDecoder, EightBitControlsAreNeverText) {
    // C1 controls, as one byte or in UTF-8, introduce what their 7-bit forms introduce; a reply
    // they start is dropped whole, control bytes inside and all; any other is dropped.
    const std::vector<Row> rows = {
        {"cursor report after CSI as one byte",
         "\x9b"
         "12;40Rx",
         {t('x')}},
        {"cursor report after CSI in UTF-8",
         "\xc2\x9b"
         "12;40Rx",
         {t('x')}},
        {"device attributes", "\x9b?62;22cx\xc2\x9b>41;390;0cx", {t('x'), t('x')}},
        {"OSC as one byte to ST as one byte",
         "\x9dlOld Title\x9c"
         "x",
         {t('x')}},
        {"OSC in UTF-8 to ST in UTF-8, with U+00DC inside",
         "\xc2\x9dl\xc3\x9c\xc2\x9c"
         "x",
         {t('x')}},
        {"OSC as one byte to BEL",
         "\x9d"
         "11;rgb:0/0/0\ax",
         {t('x')}},
        {"OSC in UTF-8 to ESC backslash", "\xc2\x9dlT\x1b\\x", {t('x')}},
        {"DCS as one byte",
         "\x90"
         "1$r0m\x9c"
         "x",
         {t('x')}},
        {"DCS in UTF-8",
         "\xc2\x90"
         "1$r0m\xc2\x9c"
         "x",
         {t('x')}},
        {"APC, PM and SOS",
         "\x9fGi=1\x9c\xc2\x9eprivate\xc2\x9c\x98s\x9c"
         "x",
         {t('x')}},
        {"a carriage return inside a string",
         "\x9dl; id\r; id\r\x9c"
         "x",
         {t('x')}},
        {"a carriage return inside a string in UTF-8",
         "\xc2\x9dl; id\r\n\xc2\x9c"
         "x",
         {t('x')}},
        {"a carriage return inside a control sequence",
         "\x9b"
         "1\r2;40Rx",
         {t('x')}},
        {"ST as one byte does not end a string begun in UTF-8",
         "\xc2\x9dl\x9c\r\xc2\x9c"
         "x",
         {t('x')}},
        {"an ESC that starts no ST ends a stray string",
         "\x9d"
         "abc\x1b[Ax",
         {named(KeyCode::Up), t('x')}},
        {"cursor keys in 8-bit form",
         "\x9b"
         "A\x8f"
         "B\xc2\x9b"
         "1;5D",
         {named(KeyCode::Up), named(KeyCode::Down), named(KeyCode::Left, Mods::Ctrl)}},
        {"every other C1 control",
         "\x80\x85\x9a\x9c\xc2\x85\xc2\x99"
         "x",
         {t('x')}},
        {"SS3 alone", "\x8f", {}},
        {"a stray string ends at its first control byte, which goes with it",
         "\x90 x\r: a",
         {t(':'), t(' '), t('a')}},
        {"a string ended by nothing",
         "\x90"
         "abc",
         {}},
        {"paste start mark in 8-bit form",
         "\x9b"
         "200~a",
         {kPasteMark, t('a')}},
    };
    // The broken strings differ from their 7-bit twins: "\x1b]abc\rx" gives back Enter and then x,
    // but after 0x90 the carriage return is dropped along with the string.
    for (const Row& r : rows) EXPECT_EQ(keys(r.bytes), r.want) << r.name;
}

TEST(KeyDecoder, AStringReplyInPieces) {
    // A reply that arrives in two reads is still dropped whole, up to its terminator; an ESC
    // at the end of the first read waits for the byte after it.
    const std::string reply = "\x1b]lOld\x1b\\";
    // The reply is 8 bytes long, so the cuts run from 3 to 7. With 2 bytes the decoder still
    // waits, as the last check shows, and cut 7 leaves the ESC of the terminator as the final byte
    // of the first read.
    for (std::size_t cut = 3; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string first = reply.substr(0, cut);
        const DecodedKey k = decode_key(first, true);
        // ASSERT, since the steps below make sense only if the start was dropped with a string
        // left open.
        ASSERT_EQ(k.status, DecodedKey::kDropped);
        SequenceRest rest = k.rest;
        ASSERT_EQ(rest, SequenceRest::kString);
        // What a reader would hold after the second read: the bytes the decoder left over from the
        // first, then the new ones. Losing the leftover would tear the terminator apart when the
        // cut falls inside it.
        const std::string unread = first.substr(k.consumed) + reply.substr(cut);
        // The whole remainder must go in one call, terminator included; a smaller count would
        // leave bytes to be read as keys.
        EXPECT_EQ(skip_sequence_rest(unread, rest), unread.size());
        // The state is changed in place, and kNone tells the caller that the next byte starts a
        // fresh key.
        EXPECT_EQ(rest, SequenceRest::kNone);
    }
    EXPECT_EQ(decode_key("\x1b]", true).status, DecodedKey::kNeedMore);
}

// The counterpart of the tests that go through keys(): the same prefixes, but with true for more
// to come. "\x1b[[" has to wait because "\x1b[[A" is F1, and "\x1b[M !" because a mouse report
// still lacks its last byte.
TEST(KeyDecoder, WaitsForTheRestOfASplitSequence) {
    // Each prefix of a sequence may still grow: the keyboard waits (briefly) for more.
    for (std::string seq : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1bO5",
                            "\xc3", "\xe6\x97", "\xf0\x9f\x98", "\x1b[M", "\x1b[M ", "\x1b[M !"}) {
        EXPECT_EQ(decode_key(seq, true).status, DecodedKey::kNeedMore) << testing::PrintToString(seq);
    }
    // A complete sequence must be decided at once even though more bytes may follow, or each key
    // would wait for the next one.
    const DecodedKey k = decode_key("\x1b[1;5D", true);
    EXPECT_EQ(k.status, DecodedKey::kKey);
    // The six bytes are ESC, [, 1, ;, 5 and D.
    EXPECT_EQ(k.consumed, 6u);
    EXPECT_EQ(k.key, named(KeyCode::Left, Mods::Ctrl));
}

TEST(KeyDecoder, NoiseInsideAnEightBitSequenceIsBounded) {
    // Control bytes inside an 8-bit CSI or SS3 are dropped with it, but they count towards the
    // longest sequence the keyboard waits for: a stream of them must not stall it.
    for (const std::string start : {"\x9b"
                                    "0",
                                    "\xc2\x9b"
                                    "0",
                                    "\x8f",
                                    "\xc2\x8f"
                                    "1"}) {
        // The count constructor is needed for NUL bytes. With 200 of them the input is far past
        // the 64 bytes allowed below, whichever start is used.
        const std::string noise = start + std::string(200, '\0');
        // With true the decoder is free to ask for more, so only its own length limit can end the
        // wait.
        const DecodedKey k = decode_key(noise, true);
        EXPECT_NE(k.status, DecodedKey::kNeedMore) << testing::PrintToString(start);
        // Bounds what one call may take; the remaining noise stays for later calls.
        EXPECT_LE(k.consumed, 64u) << testing::PrintToString(start);
    }
}

// The prefixes that must wait in the test above, now through keys(), which says that nothing
// follows. An unfinished control sequence disappears, whereas an unfinished character is kept byte
// by byte, since it may be text the user typed.
TEST(KeyDecoder, DecidesOnceNothingMoreCame) {
    // A prefix left alone by the terminal is never typed as text.
    EXPECT_EQ(keys("\x1b[1;5"), std::vector<Key>{});
    EXPECT_EQ(keys("\x1b["), std::vector<Key>{});
    EXPECT_EQ(keys("\x1b[["), std::vector<Key>{});
    // The start of a character left alone is the byte it was.
    EXPECT_EQ(keys("\xe6\x97"), (std::vector<Key>{raw_byte_key(0xe6), raw_byte_key(0x97)}));
}

}  // namespace
