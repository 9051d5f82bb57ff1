// The key decoder, fed byte strings as terminals send them.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kPasteMark = -1;   // stands for kPasteStart in the decoded codes

// Decodes a whole byte string as if it had arrived at once and nothing followed, giving the
// key codes the editor would read (0 and the scan code for an extended key).
std::vector<int> codes(std::string_view bytes) {
    std::vector<int> out;
    while (!bytes.empty()) {
        const DecodedKey k = decode_key(bytes, false);
        EXPECT_NE(k.status, DecodedKey::kNeedMore);
        EXPECT_GT(k.consumed, 0u) << "stuck on " << testing::PrintToString(std::string(bytes));
        if (k.consumed == 0) break;
        if (k.status == DecodedKey::kKey) {
            out.push_back(k.code);
            if (k.code == 0) out.push_back(k.scan);
        }
        bytes.remove_prefix(k.consumed);
        if (k.status == DecodedKey::kPasteStart) out.push_back(kPasteMark);
        SequenceRest rest = k.rest;   // as the keyboard does with an unfinished sequence
        while (rest != SequenceRest::kNone && !bytes.empty()) {
            const std::size_t n = skip_sequence_rest(bytes, rest);
            bytes.remove_prefix(n);
            if (n == 0) break;   // a string's ESC with nothing after it: a key after all
        }
    }
    return out;
}

struct Row {
    const char* name;
    std::string bytes;
    std::vector<int> want;
};

TEST(KeyDecoder, EveryFormOfEveryKey) {
    const std::vector<Row> rows = {
        {"plain text", "a~\x01", {'a', '~', 1}},
        {"DEL is Backspace", "\x7f", {8}},
        {"Ctrl-H is Backspace", "\x08", {8}},
        {"high bytes as text", "\xc3\xbc", {0xc3, 0xbc}},
        {"Up CSI", "\x1b[A", {0, 72}},
        {"Up SS3", "\x1bOA", {0, 72}},
        {"Down Left Right", "\x1b[B\x1b[D\x1b[C", {0, 80, 0, 75, 0, 77}},
        {"Home forms", "\x1b[1~\x1b[7~\x1b[H\x1bOH", {0, 71, 0, 71, 0, 71, 0, 71}},
        {"End forms", "\x1b[4~\x1b[8~\x1b[F\x1bOF", {0, 79, 0, 79, 0, 79, 0, 79}},
        {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0, 73, 0, 81, 0, 82, 0, 83}},
        {"F1 forms", "\x1bOP\x1b[11~\x1b[[A", {0, 59, 0, 59, 0, 59}},
        {"F2-F4 SS3", "\x1bOQ\x1bOR\x1bOS", {0, 60, 0, 61, 0, 62}},
        {"F5-F10", "\x1b[15~\x1b[17~\x1b[21~\x1b[[E", {0, 63, 0, 64, 0, 68, 0, 63}},
        {"F11 F12", "\x1b[23~\x1b[24~", {0, 133, 0, 134}},
        {"Ctrl-Left xterm and rxvt", "\x1b[1;5D\x1bOd", {0, 115, 0, 115}},
        {"Ctrl-Right xterm and rxvt", "\x1b[1;5C\x1bOc", {0, 116, 0, 116}},
        {"Ctrl-Home Ctrl-End", "\x1b[1;5H\x1b[1;5F", {0, 119, 0, 117}},
        {"Ctrl-Home rxvt", "\x1b[7^\x1b[8^", {0, 119, 0, 117}},
        {"Ctrl-PgUp Ctrl-PgDn", "\x1b[5;5~\x1b[6;5~", {0, 132, 0, 118}},
        {"Shift-arrows are arrows", "\x1b[1;2A\x1b[a", {0, 72, 0, 72}},
        {"Ctrl-Shift-Left is Ctrl-Left", "\x1b[1;6D", {0, 115}},
        {"Alt-Up", "\x1b[1;3A", {0, 152}},
        {"Shift-F1 Ctrl-F1 Alt-F1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {0, 84, 0, 94, 0, 104}},
        {"Shift-Tab", "\x1b[Z", {0, 15}},
        {"Alt-letters", "\x1bx\x1bh\x1b" "f\x1b" "b\x1bv\x1bq\x1bp\x1b" "a\x1bl\x1bz\x1bm",
         {0, 45, 0, 35, 0, 33, 0, 48, 0, 47, 0, 16, 0, 25, 0, 30, 0, 38, 0, 44, 0, 50}},
        {"Alt-Shift-letter", "\x1bX", {0, 45}},
        {"Alt-Backspace", "\x1b\x7f", {0, 14}},
        {"Alt-Backspace as ESC BS", "\x1b\x08", {0, 14}},
        {"Alt-D", "\x1b" "d\x1b" "D", {0, 32, 0, 32}},
        {"Alt-.", "\x1b.", {0, 52}},
        {"Alt-, is not Alt-.", "\x1b,x", {'x'}},
        {"lone Esc", "\x1b", {27}},
        {"Esc twice", "\x1b\x1b", {27, 27}},
        {"Esc O alone is Alt-O", "\x1bO", {0, 24}},
        {"keypad Enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {13, '0', '9', '+'}},
        {"unknown CSI dropped whole", "\x1b[99~x", {'x'}},
        {"private CSI dropped whole", "\x1b[?1;2cx", {'x'}},
        {"mouse report dropped", "\x1b[<0;12;5Mx", {'x'}},
        {"focus event dropped", "\x1b[Ix", {'x'}},
        {"kitty CSI u dropped", "\x1b[97;5ux", {'x'}},
        {"unknown SS3 dropped", "\x1bOzx", {'x'}},
        {"Alt-digit dropped", "\x1b" "1x", {'x'}},
        {"sequence broken by a control byte", "\x1b[1;\rx", {13, 'x'}},
        {"long parameter list dropped whole", "\x1b[" + std::string(200, '1') + "~x", {'x'}},
        {"long SS3 parameters dropped whole", "\x1bO" + std::string(100, ';') + "Px", {'x'}},
        {"an overlong sequence broken off by a key", "\x1b[" + std::string(80, '2') + "\x01", {1}},
        {"Alt with a non-ASCII key types the key", "\x1b\xc3\xa4", {0xc3, 0xa4}},
        {"huge parameter does not overflow", "\x1b[99999999999999999999~x", {'x'}},
        {"rxvt Shift-Insert ends with $", "\x1b[2$", {0, 82}},
        {"Ctrl-F3 in the CSI form", "\x1b[1;5R", {0, 96}},
        {"Esc and P alone is Alt-P", "\x1bP", {0, 25}},
        {"paste start mark", "\x1b[200~a", {kPasteMark, 'a'}},
        {"stray paste end mark dropped", "\x1b[201~a", {'a'}},
    };
    for (const Row& r : rows) EXPECT_EQ(codes(r.bytes), r.want) << r.name;
}

TEST(KeyDecoder, TerminalRepliesAreNeverKeys) {
    // Whatever a terminal answers (or sends by itself) is read whole and dropped: not one byte
    // of it may reach the line as typed text.
    const std::vector<Row> rows = {
        {"title reply ended by ESC backslash", "\x1b]lOld Title\x1b\\x", {'x'}},
        {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\ax", {'x'}},
        {"OSC with UTF-8 text", "\x1b]l\xc3\xa4 title\x1b\\x", {'x'}},
        {"DCS reply", "\x1bP1$r0m\x1b\\x", {'x'}},
        {"APC reply", "\x1b_Gi=1;OK\x1b\\x", {'x'}},
        {"PM string", "\x1b^private\x1b\\x", {'x'}},
        {"long OSC", "\x1b]l" + std::string(5000, 't') + "\x1b\\x", {'x'}},
        {"cursor position report", "\x1b[12;40Rx", {'x'}},
        {"cursor report on row 1 past the modifiers", "\x1b[1;60Rx", {'x'}},
        {"extended cursor report", "\x1b[?12;40;1Rx", {'x'}},
        {"focus in and out", "\x1b[I\x1b[Ox", {'x'}},
        {"primary device attributes", "\x1b[?62;22cx", {'x'}},
        {"secondary device attributes", "\x1b[>41;390;0cx", {'x'}},
        {"private mode report", "\x1b[?2004;2$yx", {'x'}},
        {"ANSI mode report", "\x1b[4;2$yx", {'x'}},
        {"window size report", "\x1b[8;25;80tx", {'x'}},
        // A stray introducer gives up at the first control byte, which is a key again.
        {"string broken off by Enter", "\x1b]abc\rx", {13, 'x'}},
        {"string broken off by a key sequence", "\x1b]abc\x1b[Ax", {0, 72, 'x'}},
        {"string ended by nothing", "\x1b]abc", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(codes(r.bytes), r.want) << r.name;
}

TEST(KeyDecoder, AStringReplyInPieces) {
    // A reply that arrives in two reads is still dropped whole, up to its terminator; an ESC
    // at the end of the first read waits for the byte after it.
    const std::string reply = "\x1b]lOld\x1b\\";
    for (std::size_t cut = 3; cut < reply.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string first = reply.substr(0, cut);
        const DecodedKey k = decode_key(first, true);
        ASSERT_EQ(k.status, DecodedKey::kDropped);
        SequenceRest rest = k.rest;
        ASSERT_EQ(rest, SequenceRest::kString);
        const std::string unread = first.substr(k.consumed) + reply.substr(cut);
        EXPECT_EQ(skip_sequence_rest(unread, rest), unread.size());
        EXPECT_EQ(rest, SequenceRest::kNone);
    }
    EXPECT_EQ(decode_key("\x1b]", true).status, DecodedKey::kNeedMore);
}

TEST(KeyDecoder, WaitsForTheRestOfASplitSequence) {
    // Each prefix of a sequence may still grow: the keyboard waits (briefly) for more.
    for (std::string seq : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1bO", "\x1b[[", "\x1bO5"}) {
        EXPECT_EQ(decode_key(seq, true).status, DecodedKey::kNeedMore) << testing::PrintToString(seq);
    }
    const DecodedKey k = decode_key("\x1b[1;5D", true);
    EXPECT_EQ(k.status, DecodedKey::kKey);
    EXPECT_EQ(k.consumed, 6u);
    EXPECT_EQ(k.scan, 115);
}

TEST(KeyDecoder, DecidesOnceNothingMoreCame) {
    // A prefix left alone by the terminal is never typed as text.
    EXPECT_EQ(codes("\x1b[1;5"), std::vector<int>{});
    EXPECT_EQ(codes("\x1b["), std::vector<int>{});
    EXPECT_EQ(codes("\x1b[["), std::vector<int>{});
}

}  // namespace
