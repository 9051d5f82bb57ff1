#include "terminal/key_decoder.h"

#include <array>

// Decoded forms (xterm, VTE, kitty, foot, rxvt, tmux, the Linux console):
//   CSI A/B/C/D, SS3 A/B/C/D, CSI 1;m A...       arrows (m: xterm modifier 1 + shift|alt<<1|ctrl<<2)
//   CSI H, CSI F, SS3 H, SS3 F, CSI 1~ 7~ 4~ 8~  Home and End
//   CSI n~ (2 3 5 6 11-15 17-21 23 24)           Insert, Delete, PgUp, PgDn, F1-F12
//   CSI n^  CSI n$  CSI n@                         rxvt: the same with Ctrl, Shift, Ctrl-Shift
//   SS3 P-S, CSI P-S with modifiers, CSI [A-[E   F1-F4 (xterm), F1-F5 (Linux console)
//   SS3 a-d, CSI a-d                               rxvt Ctrl- and Shift-arrows
//   CSI Z                                          Shift-Tab
//   SS3 M j-y X                                    application keypad: Enter, operators, digits
//   ESC letter                                     Alt-letter
//   ESC DEL, ESC BS, ESC .                         Alt-Backspace, Alt-.
//   CSI 200 ~                                      the start of a bracketed paste
// Anything else that starts with ESC [ or ESC O is read to its final byte and dropped. So are
// the terminal's replies: cursor reports (CSI row;col R), focus events, device attributes and
// mode reports (CSI ? ... c, CSI ... $ y), and the strings OSC (ESC ]), DCS (ESC P), APC (ESC _)
// and PM (ESC ^), read to BEL or ESC backslash. A string is broken off by any other control
// byte, which is then a key: a stray introducer cannot swallow the typing after it.

namespace {

constexpr unsigned char kEsc = 0x1b;
// No key sends a longer sequence. Past this, a sequence still without its final byte is dropped
// in pieces as it arrives, so a flood of parameter bytes is never waited for (or rescanned) whole.
constexpr std::size_t kMaxSequence = 64;

// Keys that have PC scan codes, each with its plain, Ctrl and Alt scan code (Shift gives the
// plain code, as on the PC, except for the function keys).
enum Key { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kNavKeys };
struct ScanSet { int plain, ctrl, alt; };
constexpr std::array<ScanSet, kNavKeys> kNavScan = {{
    {72, 141, 152}, {80, 145, 160}, {75, 115, 155}, {77, 116, 157}, {71, 119, 151},
    {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
}};
// Function keys F1..F12: plain, Shift, Ctrl, Alt.
struct FnScan { int plain, shift, ctrl, alt; };
constexpr FnScan fn_scan(int n) {  // n is 1..12
    return n <= 10 ? FnScan{58 + n, 83 + n, 93 + n, 103 + n}
                   : FnScan{122 + n, 124 + n, 126 + n, 128 + n};
}
constexpr int kShiftTabScan = 15;
constexpr int kPasteStartParam = 200;
constexpr int kHighestModifier = 16;   // xterm's, with Meta
constexpr int kAltBackspaceScan = 14;
constexpr int kAltDotScan = 52;   // the PC scan code of the '.' key

// Modifier bits as xterm encodes them, less one.
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;

int nav_scan(Key k, int mods) {
    if (mods & kModCtrl) return kNavScan[k].ctrl;
    if (mods & kModAlt) return kNavScan[k].alt;
    return kNavScan[k].plain;
}
int function_scan(int n, int mods) {
    const FnScan s = fn_scan(n);
    if (mods & kModCtrl) return s.ctrl;
    if (mods & kModAlt) return s.alt;
    if (mods & kModShift) return s.shift;
    return s.plain;
}

// PC scan code of a letter key, for Alt-letter.
int letter_scan(unsigned char c) {
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int kFirst[] = {16, 30, 44};
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        for (int i = 0; kRows[r][i]; ++i)
            if (static_cast<unsigned char>(kRows[r][i]) == c) return kFirst[r] + i;
    return 0;
}

DecodedKey key(std::size_t consumed, int code) { return {DecodedKey::kKey, consumed, code, 0}; }
DecodedKey ext(std::size_t consumed, int scan) {
    if (scan == 0) return {DecodedKey::kDropped, consumed, 0, 0};
    return {DecodedKey::kKey, consumed, 0, scan};
}
DecodedKey dropped(std::size_t consumed) { return {DecodedKey::kDropped, consumed, 0, 0}; }
DecodedKey need_more() { return {}; }
DecodedKey dropped_unfinished(std::size_t n, SequenceRest rest = SequenceRest::kControl) {
    DecodedKey k = dropped(n);
    k.rest = rest;
    return k;
}

// The key named by a final byte common to CSI and SS3 forms, or -1.
int final_key(unsigned char f) {
    switch (f) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'H': return kHome;
        case 'F': return kEnd;
        default: return -1;
    }
}
int final_function(unsigned char f) { return f >= 'P' && f <= 'S' ? f - 'P' + 1 : 0; }

// The numbered keys of CSI n ~: a navigation key, or a function key as 100 + n.
int tilde_key(int n) {
    switch (n) {
        case 1: case 7: return kHome;
        case 4: case 8: return kEnd;
        case 2: return kIns;
        case 3: return kDel;
        case 5: return kPgUp;
        case 6: return kPgDn;
        case 11: case 12: case 13: case 14: case 15: return 100 + n - 10;
        case 17: case 18: case 19: case 20: case 21: return 100 + n - 11;
        case 23: case 24: return 100 + n - 12;
        default: return -1;
    }
}

// Parameters of a CSI or SS3 sequence: up to two numbers; `private_marker` for < = > ?.
struct Params {
    int p[2] = {0, 0};
    int count = 0;
    bool private_marker = false;
    bool overflow = false;
};
Params parse_params(std::string_view s) {
    Params out;
    bool in_number = false;
    for (unsigned char c : s) {
        if (c >= '0' && c <= '9') {
            if (out.count < 2) {
                if (!in_number) ++out.count;
                int& v = out.p[out.count - 1];
                v = v > 10000 ? v : v * 10 + (c - '0');
            } else {
                out.overflow = true;
            }
            in_number = true;
        } else if (c == ';') {
            if (!in_number) {
                if (out.count < 2) ++out.count;
                else out.overflow = true;
            }
            in_number = false;
        } else {
            out.private_marker = true;
        }
    }
    return out;
}
int modifiers(int m) { return m > 1 ? (m - 1) & (kModShift | kModAlt | kModCtrl) : 0; }

DecodedKey decode_csi_final(std::string_view params, unsigned char f, std::size_t consumed) {
    const Params p = parse_params(params);
    if (p.private_marker || p.overflow) return dropped(consumed);
    // A cursor position report; only row 1 with a small column reads as a modified F3.
    if (f == 'R' && p.count >= 2 && (p.p[0] != 1 || p.p[1] > kHighestModifier)) return dropped(consumed);
    // Modifier: the second parameter (xterm); a lone parameter above 1 on the letter forms.
    const int mods = modifiers(p.count >= 2 ? p.p[1] : (p.count == 1 ? p.p[0] : 1));
    if (const int k = final_key(f); k >= 0) return ext(consumed, nav_scan(Key(k), mods));
    if (const int n = final_function(f)) return ext(consumed, function_scan(n, mods));
    if (f >= 'a' && f <= 'd') return ext(consumed, nav_scan(Key(final_key(f - 'a' + 'A')), kModShift));
    if (f == 'Z') return ext(consumed, kShiftTabScan);
    if (f == '~' && p.count == 1 && p.p[0] == kPasteStartParam) return {DecodedKey::kPasteStart, consumed, 0, 0};
    int tmods = modifiers(p.count >= 2 ? p.p[1] : 1);
    switch (f) {
        case '~': break;
        case '^': tmods |= kModCtrl; break;
        case '$': tmods |= kModShift; break;
        case '@': tmods |= kModCtrl | kModShift; break;
        default: return dropped(consumed);
    }
    const int k = tilde_key(p.count >= 1 ? p.p[0] : 0);
    if (k < 0) return dropped(consumed);
    if (k >= 100) return ext(consumed, function_scan(k - 100, tmods));
    return ext(consumed, nav_scan(Key(k), tmods));
}

// rxvt ends a Shift key with "$" after one number (CSI 2 $); elsewhere "$" is an intermediate
// byte, as in the mode report CSI ? 2004 ; 2 $ y.
bool dollar_is_final(std::string_view params) {
    if (params.empty()) return false;
    for (const char c : params)
        if (c < '0' || c > '9') return false;
    return true;
}

// bytes starts with ESC [.
DecodedKey decode_csi(std::string_view b, bool more) {
    if (b.size() >= 3 && b[2] == '[') {   // Linux console F1-F5: ESC [ [ A..E
        if (b.size() < 4) return more ? need_more() : dropped(3);
        const unsigned char f = static_cast<unsigned char>(b[3]);
        if (f >= 'A' && f <= 'E') return ext(4, function_scan(f - 'A' + 1, 0));
        return f >= 0x20 && f < 0x7f ? dropped(4) : dropped(3);
    }
    for (std::size_t i = 2; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c < 0x20 || c >= 0x7f) return dropped(i);   // broken off; the byte is a key of its own
        if (c >= 0x40 || (c == '$' && dollar_is_final(b.substr(2, i - 2)))) {
            return decode_csi_final(b.substr(2, i - 2), c, i + 1);
        }
        if (i + 1 >= kMaxSequence) return dropped_unfinished(i + 1);
    }
    return more ? need_more() : dropped(b.size());
}

// bytes starts with ESC O.
DecodedKey decode_ss3(std::string_view b, bool more) {
    for (std::size_t i = 2; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if ((c >= '0' && c <= '9') || c == ';') {
            if (i + 1 >= kMaxSequence) return dropped_unfinished(i + 1);
            continue;
        }
        if (c < 0x40 || c >= 0x7f) {
            // Not a sequence after all: Esc and O typed together, as Alt-O.
            return i == 2 ? ext(2, letter_scan('o')) : dropped(i);
        }
        const Params p = parse_params(b.substr(2, i - 2));
        const int mods = modifiers(p.count >= 2 ? p.p[1] : (p.count == 1 ? p.p[0] : 1));
        if (const int k = final_key(c); k >= 0) return ext(i + 1, nav_scan(Key(k), mods));
        if (const int n = final_function(c)) return ext(i + 1, function_scan(n, mods));
        if (c >= 'a' && c <= 'd') return ext(i + 1, nav_scan(Key(final_key(c - 'a' + 'A')), kModCtrl));
        if (c == 'M') return key(i + 1, '\r');
        if (c == 'X') return key(i + 1, '=');
        if (c >= 'j' && c <= 'y') {
            static constexpr char kKeypad[] = "*+,-./0123456789";
            return key(i + 1, kKeypad[c - 'j']);
        }
        return dropped(i + 1);
    }
    if (more) return need_more();
    return b.size() == 2 ? ext(2, letter_scan('o')) : dropped(b.size());
}

bool string_introducer(unsigned char c) { return c == ']' || c == 'P' || c == '_' || c == '^'; }

// bytes starts with ESC and a string introducer.
DecodedKey decode_string(std::string_view b, bool more) {
    if (b.size() == 2) {
        if (more) return need_more();
        return b[1] == 'P' ? ext(2, letter_scan('p')) : dropped(2);   // Esc and P typed: Alt-P
    }
    SequenceRest rest = SequenceRest::kString;
    const std::size_t n = 2 + skip_sequence_rest(b.substr(2), rest);
    return rest == SequenceRest::kNone ? dropped(n) : dropped_unfinished(n, rest);
}

}  // namespace

DecodedKey decode_key(std::string_view b, bool more_may_follow) {
    if (b.empty()) return more_may_follow ? need_more() : dropped(0);
    const unsigned char c0 = static_cast<unsigned char>(b[0]);
    if (c0 == 0x7f || c0 == 0x08) return key(1, 8);
    // Code 0 announces an extended key, so a NUL byte (Ctrl-Space, or one inside pasted or
    // piped text) would swallow the next byte as a scan code: it is dropped.
    if (c0 == 0) return dropped(1);
    if (c0 != kEsc) return key(1, c0);
    if (b.size() == 1) return more_may_follow ? need_more() : key(1, 27);
    const unsigned char c1 = static_cast<unsigned char>(b[1]);
    if (c1 == '[') return decode_csi(b, more_may_follow);
    if (c1 == 'O') return decode_ss3(b, more_may_follow);
    if (string_introducer(c1)) return decode_string(b, more_may_follow);
    if (c1 == kEsc) return key(1, 27);                        // Esc pressed twice
    if (c1 == 0x7f || c1 == 0x08) return ext(2, kAltBackspaceScan);
    if (const int s = letter_scan(c1)) return ext(2, s);      // Alt-letter
    if (c1 == '.') return ext(2, kAltDotScan);
    if (c1 >= 0x80) return dropped(1);                        // Alt with a non-ASCII key: the key
    return dropped(2);                                        // Alt with anything else
}

std::size_t skip_sequence_rest(std::string_view bytes, SequenceRest& rest) {
    for (std::size_t i = 0; i < bytes.size() && rest != SequenceRest::kNone; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (rest == SequenceRest::kControl) {
            if (c >= 0x20 && c < 0x40) continue;    // parameter and intermediate bytes
            rest = SequenceRest::kNone;
            return c >= 0x40 && c < 0x7f ? i + 1 : i;   // the final byte; anything else is a key
        }
        if (c == '\a') {
            rest = SequenceRest::kNone;
            return i + 1;
        }
        if (c == kEsc) {
            if (i + 1 == bytes.size()) return i;   // is it ESC backslash? the next byte says
            rest = SequenceRest::kNone;
            return bytes[i + 1] == '\\' ? i + 2 : i;   // any other ESC starts a key of its own
        }
        if (c < 0x20) {
            rest = SequenceRest::kNone;
            return i;
        }
    }
    return bytes.size();
}
