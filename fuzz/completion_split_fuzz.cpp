// How the editor and completion take a line apart: quote pairs, word ends, character units
// and the screen layout of any text.
#include "base/globals.h"
#include "editor/echo.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The editor never holds more than a line; longer inputs only slow the search down.
    const std::string_view text = fuzz::as_text(data, size).substr(0, kLineMax);

    std::string cleaned(text);
    const int len = clean_buf(cleaned);
    FUZZ_CHECK(len == static_cast<int>(cleaned.size()));
    FUZZ_CHECK(cleaned.size() <= text.size());
    FUZZ_CHECK((text.size() - cleaned.size()) % 2 == 0);  // quotes go in pairs
    std::string kept;
    for (char c : text)
        if (c != '"') kept += c;
    std::string kept_after;
    for (char c : cleaned)
        if (c != '"') kept_after += c;
    FUZZ_CHECK(kept == kept_after);  // only quotes are dropped

    const int n = static_cast<int>(text.size());
    for (int pos = 0; pos <= n; pos += 1 + pos / 8) {
        const int end = quoted_word_end(text, pos);
        FUZZ_CHECK(end >= pos && end <= n);
    }

    // Stepping by clusters forward and back visits the same boundaries; only a line's first 24
    // bytes, room for a cluster of several code points, so the check stays cheap.
    const std::string_view head = text.substr(0, 24);
    const int hn = static_cast<int>(head.size());
    std::vector<int> stops{0};
    for (int i = 0; i < hn;) {
        const int next = static_cast<int>(unicode::next_boundary(head, static_cast<size_t>(i)));
        FUZZ_CHECK(next > i && next <= hn);
        stops.push_back(next);
        i = next;
    }
    for (size_t k = stops.size() - 1; k > 0; --k)
        FUZZ_CHECK(static_cast<int>(unicode::prev_boundary(head, static_cast<size_t>(stops[k]))) ==
                   stops[k - 1]);

    const int width = display_width(text);
    FUZZ_CHECK(width >= 0 && width <= 8 * n);  // a tab at most a tab stop
    const int cols = 1 + (n % 200);
    const int start = n % cols;
    const EchoPos p = layout_end(text, start, cols);
    FUZZ_CHECK(p.row >= 0 && p.col >= 0 && p.col < cols);
    FUZZ_CHECK(p.row <= start + width + 1);
    return 0;
}
