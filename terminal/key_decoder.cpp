#include "terminal/key_decoder.h"

#include <algorithm>
#include <optional>

// Decoded forms (xterm, VTE, kitty, foot, rxvt, tmux, the Linux console):
//   CSI A/B/C/D, SS3 A/B/C/D, CSI 1;m A...       arrows (m: xterm modifier 1 + shift|alt<<1|ctrl<<2)
//   CSI H, CSI F, SS3 H, SS3 F, CSI 1~ 7~ 4~ 8~  Home and End
//   CSI n~ (2 3 5 6 11-15 17-21 23 24)           Insert, Delete, PgUp, PgDn, F1-F12
//   CSI n^  CSI n$  CSI n@                         rxvt: the same with Ctrl, Shift, Ctrl-Shift
//   SS3 P-S, CSI P-S with modifiers, CSI [A-[E   F1-F4 (xterm), F1-F5 (Linux console)
//   SS3 a-d, CSI a-d                               rxvt Ctrl- and Shift-arrows
//   CSI Z                                          Shift-Tab
//   SS3 M j-y X                                    application keypad: Enter, operators, digits
//   ESC c, ESC DEL                                 Alt with a printable character, Alt-Backspace
//   UTF-8                                          one character as one key
//   CSI 200 ~                                      the start of a bracketed paste
// Anything else that starts with ESC [ or ESC O is read to its final byte and dropped, and a
// mouse report in the legacy form (CSI M and three bytes, for the button and the coordinates,
// each 32 and up) with its three bytes. So are the terminal's replies: cursor reports (CSI row;col R), focus
// events, device attributes and mode reports (CSI ? ... c, CSI ... $ y), and the strings OSC (ESC ]), DCS
// (ESC P), APC (ESC _) and PM (ESC ^), read to BEL or ST (ESC backslash, or ST in UTF-8); any other ESC
// breaks a string off and starts a key.
//
// The 8-bit controls (C1, 0x80 to 0x9F, as one byte or as U+0080 to U+009F in UTF-8) are never
// text. CSI (0x9B), SS3 (0x8F) and the string introducers (0x90, 0x98, 0x9D, 0x9E, 0x9F) start
// what their 7-bit forms start; a string they start ends at BEL or ST, a single-byte ST (0x9C)
// included when the introducer was a single byte. Control bytes inside a control sequence they
// start go with it. Every other C1 control is dropped.
//
// A control byte inside a string whose end has been read too belongs to it: a reply that
// carries a carriage return is dropped whole and never runs the line. Without its end in sight
// the string was a stray introducer, which the control byte ends: a key again after a 7-bit
// introducer (Esc and a sign, perhaps typed), dropped with it after an 8-bit one.

namespace {

constexpr unsigned char kEsc = 0x1b;
// No key sends a longer sequence. Past this, a sequence still without its final byte is dropped
// in pieces as it arrives, so a flood of parameter bytes is never waited for (or rescanned) whole.
constexpr std::size_t kMaxSequence = 64;
constexpr int kPasteStartParam = 200;
constexpr int kHighestModifier = 16;  // xterm's, with Meta
// How far past a control byte inside a string its end is looked for, to tell a reply that
// carries one (dropped whole) from a stray introducer (which the control byte ends).
constexpr std::size_t kReplyLookahead = 4096;

// The keys named by the final byte of CSI and SS3 forms.
struct FinalKey {
    unsigned char final;
    KeyCode code;
};
constexpr FinalKey kFinalKeys[] = {
    {'A', KeyCode::Up},   {'B', KeyCode::Down}, {'C', KeyCode::Right}, {'D', KeyCode::Left},
    {'H', KeyCode::Home}, {'F', KeyCode::End},  {'P', KeyCode::F1},    {'Q', KeyCode::F2},
    {'R', KeyCode::F3},   {'S', KeyCode::F4},
};
// The numbered keys of CSI n ~ (and rxvt's CSI n ^ $ @).
struct NumberedKey {
    int n;
    KeyCode code;
};
constexpr NumberedKey kTildeKeys[] = {
    {1, KeyCode::Home},   {7, KeyCode::Home}, {4, KeyCode::End},  {8, KeyCode::End},  {2, KeyCode::Insert},
    {3, KeyCode::Delete}, {5, KeyCode::PgUp}, {6, KeyCode::PgDn}, {11, KeyCode::F1},  {12, KeyCode::F2},
    {13, KeyCode::F3},    {14, KeyCode::F4},  {15, KeyCode::F5},  {17, KeyCode::F6},  {18, KeyCode::F7},
    {19, KeyCode::F8},    {20, KeyCode::F9},  {21, KeyCode::F10}, {23, KeyCode::F11}, {24, KeyCode::F12},
};
// The Linux console's F1 to F5: ESC [ [ A to E.
constexpr KeyCode kConsoleFunctionKeys[] = {KeyCode::F1, KeyCode::F2, KeyCode::F3, KeyCode::F4, KeyCode::F5};
// The control bytes 28 to 31.
constexpr char kControlSigns[] = "\\]^_";
// A legacy mouse report: CSI M, then the button and the column and row, each a byte of 32 and up.
constexpr unsigned char kMouseReportFinal = 'M';
constexpr std::size_t kMouseReportBytes = 3;

std::optional<KeyCode> final_key(unsigned char f) {
    for (const FinalKey& k : kFinalKeys)
        if (k.final == f) return k.code;
    return std::nullopt;
}
std::optional<KeyCode> tilde_key(int n) {
    for (const NumberedKey& k : kTildeKeys)
        if (k.n == n) return k.code;
    return std::nullopt;
}

// Modifier bits as xterm encodes them, less one.
constexpr int kModShift = 1, kModAlt = 2, kModCtrl = 4;

bool function_key(KeyCode c) { return c >= KeyCode::F1 && c <= KeyCode::F12; }

// A key with the modifiers a PC keyboard told apart: Ctrl before Alt; Shift only on the
// function keys (a Shift-arrow is the arrow).
Key with_mods(KeyCode c, int mods) {
    if (mods & kModCtrl) return named(c, Mods::Ctrl);
    if (mods & kModAlt) return named(c, Mods::Alt);
    if ((mods & kModShift) && function_key(c)) return named(c, Mods::Shift);
    return named(c);
}

// The key of a control byte (0 to 31, not ESC).
Key control_key(unsigned char c) {
    switch (c) {
    case 8: return named(KeyCode::Backspace);
    case 9: return named(KeyCode::Tab);
    case 13: return named(KeyCode::Enter);
    default: break;
    }
    if (c >= 1 && c <= 26) return ctrl(static_cast<char>('a' + c - 1));
    return ctrl(kControlSigns[c - 28]);
}

// Alt with a printable ASCII character; Alt-Shift-letter is Alt-letter.
Key alt_key(unsigned char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    return alt(static_cast<char>(c));
}

DecodedKey decoded(DecodedKey::Status status, std::size_t consumed, Key k = {}) {
    DecodedKey d;
    d.status = status;
    d.consumed = consumed;
    d.key = k;
    return d;
}
DecodedKey key(std::size_t consumed, Key k) { return decoded(DecodedKey::kKey, consumed, k); }
DecodedKey dropped(std::size_t consumed) { return decoded(DecodedKey::kDropped, consumed); }
DecodedKey need_more() { return {}; }
DecodedKey dropped_unfinished(std::size_t n, SequenceRest rest = SequenceRest::kControl) {
    DecodedKey k = dropped(n);
    k.rest = rest;
    return k;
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
                if (out.count < 2)
                    ++out.count;
                else
                    out.overflow = true;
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
    if (const auto k = final_key(f)) return key(consumed, with_mods(*k, mods));
    if (f >= 'a' && f <= 'd') return key(consumed, with_mods(*final_key(f - 'a' + 'A'), kModShift));
    if (f == 'Z') return key(consumed, named(KeyCode::Tab, Mods::Shift));
    if (f == '~' && p.count == 1 && p.p[0] == kPasteStartParam)
        return decoded(DecodedKey::kPasteStart, consumed);
    int tmods = modifiers(p.count >= 2 ? p.p[1] : 1);
    switch (f) {
    case '~': break;
    case '^': tmods |= kModCtrl; break;
    case '$': tmods |= kModShift; break;
    case '@': tmods |= kModCtrl | kModShift; break;
    default: return dropped(consumed);
    }
    const auto k = tilde_key(p.count >= 1 ? p.p[0] : 0);
    if (!k) return dropped(consumed);
    return key(consumed, with_mods(*k, tmods));
}

// rxvt ends a Shift key with "$" after one number (CSI 2 $); elsewhere "$" is an intermediate
// byte, as in the mode report CSI ? 2004 ; 2 $ y.
bool dollar_is_final(std::string_view params) {
    if (params.empty()) return false;
    for (const char c : params)
        if (c < '0' || c > '9') return false;
    return true;
}

constexpr unsigned char kC1Csi = 0x9b, kC1Ss3 = 0x8f, kC1St = 0x9c, kUtf8C1Lead = 0xc2;
bool is_c1(unsigned char c) { return c >= 0x80 && c < 0xa0; }

// A byte that an 8-bit control's sequence drops as part of it: a control byte other than ESC
// (which starts a key of its own).
bool inside_c1(unsigned char c) { return c < 0x20 && c != kEsc; }

// The end mark of a paste whose start mark was a CSI of this form.
std::string_view paste_end_for(bool c1, std::size_t at) {
    if (!c1) return kPasteEnd;
    return at == 1 ? std::string_view(
                         "\x9b"
                         "201~")
                   : std::string_view(
                         "\xc2\x9b"
                         "201~");
}

// The rest of a legacy mouse report, whose CSI M ends before `at`: its three bytes are dropped
// with it. A control byte among them breaks it off (that byte is a key of its own).
DecodedKey decode_mouse_report(std::string_view b, std::size_t at, bool more) {
    for (std::size_t i = at; i < at + kMouseReportBytes; ++i) {
        if (i >= b.size()) return more ? need_more() : dropped(b.size());
        if (static_cast<unsigned char>(b[i]) < 0x20) return dropped(i);
    }
    return dropped(at + kMouseReportBytes);
}

// bytes start with a CSI: ESC [ or, with `c1`, its 8-bit form; the parameters start at `at`.
DecodedKey decode_csi(std::string_view b, std::size_t at, bool c1, bool more) {
    if (!c1 && b.size() >= 3 && b[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (b.size() < 4) return more ? need_more() : dropped(3);
        const unsigned char f = static_cast<unsigned char>(b[3]);
        if (f >= 'A' && f <= 'E') return key(4, named(kConsoleFunctionKeys[f - 'A']));
        return f >= 0x20 && f < 0x7f ? dropped(4) : dropped(3);
    }
    for (std::size_t i = at; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if (c1 && inside_c1(c)) {
            // Control bytes inside count towards the bound too, or noise would stall the keyboard.
            if (i + 1 >= kMaxSequence) return dropped_unfinished(i + 1, SequenceRest::kC1Control);
            continue;
        }
        if (c < 0x20 || c >= 0x7f) return dropped(i);  // broken off; the byte is a key of its own
        if (c == kMouseReportFinal && i == at) return decode_mouse_report(b, i + 1, more);
        if (c >= 0x40 || (c == '$' && dollar_is_final(b.substr(at, i - at)))) {
            DecodedKey k = decode_csi_final(b.substr(at, i - at), c, i + 1);
            if (k.status == DecodedKey::kPasteStart) k.paste_end = paste_end_for(c1, at);
            return k;
        }
        if (i + 1 >= kMaxSequence)
            return dropped_unfinished(i + 1, c1 ? SequenceRest::kC1Control : SequenceRest::kControl);
    }
    return more ? need_more() : dropped(b.size());
}

// bytes start with SS3: ESC O or, with `c1`, its 8-bit form; what follows it starts at `at`.
DecodedKey decode_ss3(std::string_view b, std::size_t at, bool c1, bool more) {
    for (std::size_t i = at; i < b.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        if ((c >= '0' && c <= '9') || c == ';') {
            if (i + 1 >= kMaxSequence)
                return dropped_unfinished(i + 1, c1 ? SequenceRest::kC1Control : SequenceRest::kControl);
            continue;
        }
        if (c1 && inside_c1(c)) {
            if (i + 1 >= kMaxSequence) return dropped_unfinished(i + 1, SequenceRest::kC1Control);
            continue;
        }
        if (c < 0x40 || c >= 0x7f) {
            if (c1) return dropped(i);
            // Not a sequence after all: Esc and O typed together, as Alt-O.
            return i == 2 ? key(2, alt('o')) : dropped(i);
        }
        const Params p = parse_params(b.substr(at, i - at));
        const int mods = modifiers(p.count >= 2 ? p.p[1] : (p.count == 1 ? p.p[0] : 1));
        if (const auto k = final_key(c)) return key(i + 1, with_mods(*k, mods));
        if (c >= 'a' && c <= 'd') return key(i + 1, with_mods(*final_key(c - 'a' + 'A'), kModCtrl));
        if (c == 'M') return key(i + 1, named(KeyCode::Enter));
        if (c == 'X') return key(i + 1, text_key('='));
        if (c >= 'j' && c <= 'y') {
            static constexpr char kKeypad[] = "*+,-./0123456789";
            return key(i + 1, text_key(static_cast<unsigned char>(kKeypad[c - 'j'])));
        }
        return dropped(i + 1);
    }
    if (more) return need_more();
    return !c1 && b.size() == 2 ? key(2, alt('o')) : dropped(b.size());
}

bool string_introducer(unsigned char c) { return c == ']' || c == 'P' || c == '_' || c == '^'; }

// bytes start with a string introducer (ESC and a letter, or an 8-bit control, as `kind`
// says); the string starts at `at`.
DecodedKey decode_string(std::string_view b, std::size_t at, SequenceRest kind, bool more) {
    if (b.size() == at) {
        if (more) return need_more();
        if (kind == SequenceRest::kString && b[1] == 'P') return key(2, alt('p'));  // Esc and P typed
        return dropped(at);
    }
    SequenceRest rest = kind;
    const std::size_t n = at + skip_sequence_rest(b.substr(at), rest, more);
    return rest == SequenceRest::kNone ? dropped(n) : dropped_unfinished(n, rest);
}

// An 8-bit control `code`, whose form (one byte, or two in UTF-8) ends at `at`.
DecodedKey decode_c1(std::string_view b, std::size_t at, unsigned char code, bool more) {
    switch (code) {
    case kC1Csi: return decode_csi(b, at, true, more);
    case kC1Ss3: return decode_ss3(b, at, true, more);
    case 0x90:  // DCS
    case 0x98:  // SOS
    case 0x9d:  // OSC
    case 0x9e:  // PM
    case 0x9f:  // APC
        return decode_string(b, at, at == 1 ? SequenceRest::kC1ByteString : SequenceRest::kC1String, more);
    default: return dropped(at);
    }
}

// bytes start with a byte from 0xA0 up: one UTF-8 character, or bytes that make none, which
// are typed as they are: a lead byte with the continuation bytes (up to as many as it
// announces) that came after it, or a byte that starts nothing.
DecodedKey decode_utf8(std::string_view b, bool more) {
    const unsigned char lead = static_cast<unsigned char>(b[0]);
    std::size_t n = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range: no overlong form, no surrogate
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        c = lead & 0x0f;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        c = lead & 0x07;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return decoded(DecodedKey::kRawBytes, 1);
    }
    const auto broken = [&] {
        // Its continuation bytes belong to the broken character, not to the controls they
        // would be on their own.
        std::size_t k = 1;
        while (k < n && k < b.size() && (static_cast<unsigned char>(b[k]) & 0xc0) == 0x80) ++k;
        return decoded(DecodedKey::kRawBytes, k);
    };
    for (std::size_t i = 1; i < n; ++i) {
        if (i >= b.size()) return more ? need_more() : broken();
        const unsigned char k = static_cast<unsigned char>(b[i]);
        if (k < (i == 1 ? low : 0x80) || k > (i == 1 ? high : 0xbf)) return broken();
        c = (c << 6) | (k & 0x3f);
    }
    return key(n, text_key(c));
}

}  // namespace

DecodedKey decode_key(std::string_view b, bool more_may_follow) {
    if (b.empty()) return more_may_follow ? need_more() : dropped(0);
    const unsigned char c0 = static_cast<unsigned char>(b[0]);
    if (c0 == 0x7f) return key(1, named(KeyCode::Backspace));
    // A NUL byte (Ctrl-Space, or one inside pasted or piped text) is no key.
    if (c0 == 0) return dropped(1);
    if (is_c1(c0)) return decode_c1(b, 1, c0, more_may_follow);
    if (c0 == kUtf8C1Lead && b.size() >= 2 && is_c1(static_cast<unsigned char>(b[1])))
        return decode_c1(b, 2, static_cast<unsigned char>(b[1]), more_may_follow);
    if (c0 >= 0x80) return decode_utf8(b, more_may_follow);
    if (c0 >= 0x20) return key(1, text_key(c0));
    if (c0 != kEsc) return key(1, control_key(c0));
    if (b.size() == 1) return more_may_follow ? need_more() : key(1, named(KeyCode::Escape));
    const unsigned char c1 = static_cast<unsigned char>(b[1]);
    if (c1 == '[') return decode_csi(b, 2, false, more_may_follow);
    if (c1 == 'O') return decode_ss3(b, 2, false, more_may_follow);
    if (string_introducer(c1)) return decode_string(b, 2, SequenceRest::kString, more_may_follow);
    if (c1 == kEsc) return key(1, named(KeyCode::Escape));  // Esc pressed twice
    if (c1 == 0x7f || c1 == 0x08) return key(2, named(KeyCode::Backspace, Mods::Alt));
    if (c1 >= 0x20 && c1 < 0x7f) return key(2, alt_key(c1));  // Alt and a character
    if (c1 >= 0x80) return dropped(1);                        // Alt with a non-ASCII key: the key
    return dropped(2);                                        // Alt with a control key
}

namespace {

// Where the string's end is in `bytes`, from `from` on (npos: not there): a BEL, an ESC (ST, or a
// key that breaks the string off), ST in UTF-8 or, after a single-byte introducer, a single byte.
std::size_t string_end(std::string_view bytes, std::size_t from, SequenceRest rest) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\a' || c == kEsc) return i;
        if (c == kUtf8C1Lead && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == kC1St)
            return i;
        if (c == kC1St && rest == SequenceRest::kC1ByteString) return i;
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t skip_sequence_rest(std::string_view bytes, SequenceRest& rest, bool more_may_follow) {
    const bool c1 = rest == SequenceRest::kC1Control || rest == SequenceRest::kC1String ||
                    rest == SequenceRest::kC1ByteString;
    for (std::size_t i = 0; i < bytes.size() && rest != SequenceRest::kNone; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (rest == SequenceRest::kControl || rest == SequenceRest::kC1Control) {
            if ((c >= 0x20 && c < 0x40) || (c1 && inside_c1(c))) continue;  // parameters, intermediates
            rest = SequenceRest::kNone;
            return c >= 0x40 && c < 0x7f ? i + 1 : i;  // the final byte; anything else is a key
        }
        if (c == '\a') {
            rest = SequenceRest::kNone;
            return i + 1;
        }
        if (c == kEsc) {
            if (i + 1 == bytes.size()) {  // is it ESC backslash? the next byte says
                if (!more_may_follow) rest = SequenceRest::kNone;
                return i;
            }
            rest = SequenceRest::kNone;
            return bytes[i + 1] == '\\' ? i + 2 : i;  // any other ESC starts a key of its own
        }
        if (c == kUtf8C1Lead) {  // ST in UTF-8, or a character of the string
            if (i + 1 == bytes.size()) return more_may_follow ? i : i + 1;
            if (static_cast<unsigned char>(bytes[i + 1]) == kC1St) {
                rest = SequenceRest::kNone;
                return i + 2;
            }
            continue;
        }
        // A single-byte ST ends only a string a single-byte control began: in UTF-8 text the
        // byte continues a character.
        if (c == kC1St && rest == SequenceRest::kC1ByteString) {
            rest = SequenceRest::kNone;
            return i + 1;
        }
        if (c < 0x20) {
            // A reply read whole keeps its control bytes: they go with it.
            const std::string_view ahead = bytes.substr(0, std::min(bytes.size(), i + kReplyLookahead));
            const std::size_t end = string_end(ahead, i + 1, rest);
            if (end != std::string_view::npos) {
                i = end - 1;
                continue;
            }
            if (more_may_follow && bytes.size() - i < kReplyLookahead) return i;  // its end may be on its way
            // A stray introducer: the string ends here. After ESC and a sign (typed, perhaps) the
            // byte is a key again; after an 8-bit control it goes with the string.
            rest = SequenceRest::kNone;
            return c1 ? i + 1 : i;
        }
    }
    return bytes.size();
}
