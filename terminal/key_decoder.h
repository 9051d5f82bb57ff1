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
    kString,   // a terminal's string reply (OSC, DCS, APC, PM), up to BEL or ESC backslash
};

struct DecodedKey {
    enum Status {
        kKey,         // `key` is a key; `consumed` bytes were used
        kDropped,     // `consumed` bytes were an escape sequence with no key of ours: ignore them
        kNeedMore,    // the bytes may be the start of a longer sequence: wait for more
        kPasteStart,  // the terminal's mark before pasted text: the bytes up to kPasteEnd are text
    };
    Status status = kNeedMore;
    std::size_t consumed = 0;
    Key key;
    // kDropped only: the sequence is not finished; the bytes that follow belong to it (see
    // skip_sequence_rest).
    SequenceRest rest = SequenceRest::kNone;
};

// The terminal's mark after pasted text.
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// Decodes the key at the start of `bytes` (which must not be empty). `more_may_follow` is false
// once no further byte arrived within kEscTimeoutMs (or at the end of input): the bytes must
// then be decided as they are, and kNeedMore is never returned.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

// For the rest of an unfinished sequence: how many bytes at the start of `bytes` still belong
// to it. `rest` becomes kNone once its end was among them. A string whose last byte so far is
// an ESC stays unfinished with that ESC not consumed: the next byte tells whether it ends the
// string or starts a key.
std::size_t skip_sequence_rest(std::string_view bytes, SequenceRest& rest);
