/*
 * Turns a text key into the bytes it adds to a line, choosing the UTF-8 length by the size of the
 * character.
 */
#include "terminal/key.h"

std::string key_text(const Key& k) {
    const char32_t c = k.ch;
    std::string out;
    // Tested first because raw bytes travel as surrogate values, which the three-byte branch would
    // otherwise encode: 0xDCE9 becomes the single byte 0xE9.
    if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xff) {
        out.push_back(static_cast<char>(c - kRawByteBase));
    } else if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return out;
}
