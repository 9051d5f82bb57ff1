// The one case folding: what matching against a fold promises, for any bytes. Fields: a text and
// a typed part, separated by a NUL.
#include <string>
#include <vector>

#include "base/unicode.h"
#include "fuzz/fuzz_support.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = fuzz::as_text(data, size);
    const std::string_view text = fuzz::next_field(rest);
    const std::string_view typed = fuzz::next_field(rest);
    const std::string text_fold = unicode::fold(text);
    const std::string typed_fold = unicode::fold(typed);

    // A text matches its own fold whole, and contains it.
    FUZZ_CHECK(unicode::folded_prefix(text, text_fold) == text.size());
    FUZZ_CHECK(unicode::folded_contains(text, text_fold, text_fold));
    FUZZ_CHECK(unicode::fold(text_fold) == text_fold);  // folding twice changes nothing

    // A match is a beginning of the text whose fold is the typed part's, and of the text's fold.
    const std::size_t n = unicode::folded_prefix(text, typed_fold);
    if (n != unicode::kNoMatch) {
        FUZZ_CHECK(n <= text.size());
        FUZZ_CHECK(unicode::fold(text.substr(0, n)) == typed_fold);
        FUZZ_CHECK(unicode::fold_begins_with(text, typed_fold));
        FUZZ_CHECK(unicode::folded_contains(text, text_fold, typed_fold));
    }
    FUZZ_CHECK(unicode::fold_begins_with(text, typed_fold) ==
               std::string_view(text_fold).starts_with(typed_fold));
    if (unicode::folded_contains(text, text_fold, typed_fold))
        FUZZ_CHECK(text_fold.find(typed_fold) != std::string::npos);

    // The order of folds, without making them.
    const int order = unicode::fold_compare(text, typed);
    FUZZ_CHECK(sign(order) == -sign(unicode::fold_compare(typed, text)));
    FUZZ_CHECK(sign(order) == sign(text_fold.compare(typed_fold)));

    // Every common beginning folds alike on both sides; the longest is the last of them.
    const std::vector<std::size_t> common = unicode::common_folded_beginnings(text, typed);
    FUZZ_CHECK(!common.empty() && common.front() == 0);
    const unicode::CommonBeginning longest = unicode::common_folded_beginning(text, typed);
    FUZZ_CHECK(longest.a == common.back());
    FUZZ_CHECK(unicode::fold(text.substr(0, longest.a)) == unicode::fold(typed.substr(0, longest.b)));
    for (const std::size_t k : common)
        FUZZ_CHECK(unicode::folded_prefix(typed, unicode::fold(text.substr(0, k))) != unicode::kNoMatch);

    // The head of a fold is the fold's first bytes.
    char head[8];
    const std::size_t h = unicode::fold_head(text, head, sizeof head);
    FUZZ_CHECK(std::string_view(head, h) == std::string_view(text_fold).substr(0, sizeof head));
    return 0;
}
