// Turns the bytes a terminal sends into keys (terminal/key.h): a UTF-8 character as one Char
// key, a control byte as Ctrl and its letter, DEL or 8 as Backspace, an escape sequence as the
// key it names. Pure: no I/O, no state between calls, so it can be tested with byte strings.
#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/key.h"

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
inline constexpr int kEscTimeoutMs = 30;

// What the bytes after a dropped, unfinished sequence still belong to.
enum class SequenceRest {
    kNone,
    kControl,  // a control sequence longer than any key's, up to its final byte
    kString,   // a terminal's string reply (OSC, DCS, APC, PM, SOS), up to BEL or ST
    // The same, introduced by an 8-bit control (C1, as one byte or in UTF-8): control bytes
    // inside are dropped with it rather than break it off.
    kC1Control,
    kC1String,
    // A string introduced by a C1 control as a single byte: a single-byte ST (0x9C) ends it too.
    kC1ByteString,
};

struct DecodedKey {
    enum Status {
        kKey,         // `key` is a key; `consumed` bytes were used
        kDropped,     // `consumed` bytes were an escape sequence with no key of ours: ignore them
        kNeedMore,    // the bytes may be the start of a longer sequence: wait for more
        kPasteStart,  // the terminal's mark before pasted text: the bytes up to kPasteEnd are text
        // `consumed` bytes that make no UTF-8 character (a lead byte and what came of its
        // rest): each is a key of its own that types that byte (raw_byte_key).
        kRawBytes,
    };
    Status status = kNeedMore;
    std::size_t consumed = 0;
    Key key;
    // kDropped only: the sequence is not finished; the bytes that follow belong to it (see
    // skip_sequence_rest).
    SequenceRest rest = SequenceRest::kNone;
    // kPasteStart only: the mark that ends the paste, in the form the start mark had.
    std::string_view paste_end;
};

// The terminal's mark after pasted text (and its 8-bit forms, after an 8-bit start mark).
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Decodes the key at the start of `bytes` (which must not be empty). `more_may_follow` is false
// once no further byte arrived within kEscTimeoutMs (or at the end of input): the bytes must
// then be decided as they are, and kNeedMore is never returned.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

// For the rest of an unfinished sequence: how many bytes at the start of `bytes` still belong
// to it. `rest` becomes kNone once its end was among them. A string whose last byte so far is
// an ESC (or the first byte of ST in UTF-8) stays unfinished with that byte not consumed: the
// next byte tells whether it ends the string or starts a key. Without `more_may_follow` a last
// ESC is left for a key and a last UTF-8 lead byte goes with the string.
std::size_t skip_sequence_rest(std::string_view bytes, SequenceRest& rest, bool more_may_follow = true);
