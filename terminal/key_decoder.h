// Turns the bytes a terminal sends into the shell's key codes: a byte as its code, Backspace
// (DEL or 8) as 8, and an escape sequence as 0 followed by the PC scan code of the key. Pure: no
// I/O, no state between calls, so it can be tested with byte strings.
#pragma once

#include <cstddef>
#include <string_view>

// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
inline constexpr int kEscTimeoutMs = 30;

struct DecodedKey {
    enum Status {
        kKey,       // `code` (and `scan` when code is 0) is a key; `consumed` bytes were used
        kDropped,   // `consumed` bytes were an escape sequence with no key of ours: ignore them
        kNeedMore,  // the bytes may be the start of a longer sequence: wait for more
    };
    Status status = kNeedMore;
    std::size_t consumed = 0;
    int code = 0;   // key code 0..255; 0 means an extended key whose scan code is `scan`
    int scan = 0;
    // kDropped only: the sequence was longer than any key's and is not finished; the bytes that
    // follow belong to it up to its final byte (see skip_sequence_rest).
    bool rest_follows = false;
};

// Decodes the key at the start of `bytes` (which must not be empty). `more_may_follow` is false
// once no further byte arrived within kEscTimeoutMs (or at the end of input): the bytes must
// then be decided as they are, and kNeedMore is never returned.
DecodedKey decode_key(std::string_view bytes, bool more_may_follow);

// For the rest of an overlong sequence: how many bytes at the start of `bytes` still belong to
// it; `finished` tells whether its final byte was among them.
std::size_t skip_sequence_rest(std::string_view bytes, bool& finished);
