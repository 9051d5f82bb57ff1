// Raw terminal bytes into keys: every byte is accounted for, keys are well formed, and the
// decoder never asks to wait for more than a bounded sequence.
#include "fuzz/fuzz_check.h"
#include "terminal/key_decoder.h"

namespace {

// No key's sequence is anywhere near this long; waiting for more after this many bytes would
// let noise on the line stall the keyboard.
constexpr size_t kLongestWait = 64;

bool starts_sequence(std::string_view s) {
    for (const std::string_view start : {"\x1b", "\x8f", "\x9b", "\xc2\x8f", "\xc2\x9b"}) {
        if (s.substr(0, start.size()) == start) return true;
    }
    return false;
}

void check_key(const DecodedKey& k, std::string_view rest) {
    FUZZ_CHECK(k.consumed >= 1 && k.consumed <= rest.size());
    if (k.status == DecodedKey::kKey) {
        // The keyboard reports these itself; no byte string is one of them.
        FUZZ_CHECK(k.key.code != KeyCode::Paste && k.key.code != KeyCode::Resize &&
                   k.key.code != KeyCode::Eof);
        if (k.key.code == KeyCode::Char) {
            FUZZ_CHECK(k.key.ch != 0 && k.key.ch <= 0x10FFFF);
            // A text key types exactly the bytes it was decoded from, unless it came from an
            // escape sequence (the keypad's digits and signs in application mode), 7-bit or
            // begun by an 8-bit SS3 or CSI, as a byte or in UTF-8.
            if (is_text(k.key) && !starts_sequence(rest))
                FUZZ_CHECK(key_text(k.key) == rest.substr(0, k.consumed));
        } else {
            FUZZ_CHECK(k.key.ch == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all = fuzz::as_text(data, size);

    // The whole input has arrived: everything must be decided.
    std::string_view rest = all;
    while (!rest.empty()) {
        const DecodedKey k = decode_key(rest, false);
        FUZZ_CHECK(k.status != DecodedKey::kNeedMore);
        check_key(k, rest);
        rest.remove_prefix(k.consumed);
    }

    // Bytes still arriving: waiting is allowed only for the start of a sequence that could
    // still be a key, never for more than the longest sequence taken apart.
    rest = all;
    while (!rest.empty()) {
        const DecodedKey k = decode_key(rest, true);
        if (k.status == DecodedKey::kNeedMore) {
            FUZZ_CHECK(rest.size() <= kLongestWait);
            // Time runs out: the same bytes must now decode.
            const DecodedKey late = decode_key(rest, false);
            FUZZ_CHECK(late.status != DecodedKey::kNeedMore);
            check_key(late, rest);
            rest.remove_prefix(late.consumed);
            continue;
        }
        check_key(k, rest);
        rest.remove_prefix(k.consumed);
    }
    return 0;
}
