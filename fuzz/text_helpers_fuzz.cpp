// The text routines every command line goes through on its way to the dispatcher.
#include "base/globals.h"
#include "base/util.h"
#include "fuzz/fuzz_support.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

bool is_subsequence_without_quotes(std::string_view from, std::string_view got) {
    std::string expect;
    for (char c : from)
        if (c != '"') expect += c;
    return expect == got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line = fuzz::as_text(data, size);

    const std::string lj = left_just(line);
    FUZZ_CHECK(lj.size() <= line.size());
    FUZZ_CHECK(line.substr(line.size() - lj.size()) == lj);
    FUZZ_CHECK(lj.empty() || !is_ws(static_cast<unsigned char>(lj.front())));
    for (size_t i = 0; i < line.size() - lj.size(); ++i)
        FUZZ_CHECK(is_ws(static_cast<unsigned char>(line[i])));

    const std::string rt = right_trim(line);
    FUZZ_CHECK(line.substr(0, rt.size()) == rt);
    FUZZ_CHECK(rt.empty() || !is_ws(static_cast<unsigned char>(rt.back())));

    const std::string t = trim(line);
    FUZZ_CHECK(trim(t) == t);
    FUZZ_CHECK(t == right_trim(left_just(line)));

    std::string unquoted(line);
    rid_quotes(unquoted);
    FUZZ_CHECK(is_subsequence_without_quotes(line, unquoted));
    FUZZ_CHECK(odd_quote(line) == static_cast<int>((line.size() - unquoted.size()) % 2));

    const int nonspace = ridspace_count(line);
    FUZZ_CHECK(nonspace >= 0 && static_cast<size_t>(nonspace) <= line.size());

    // The command word and the last word are parts of the line, never longer than it or than
    // a line may be.
    const std::string normal = trim(line);
    const std::string first = get_first_token(normal);
    const std::string last = get_last_token(normal);
    FUZZ_CHECK(first.size() <= normal.size());
    FUZZ_CHECK(last.size() <= normal.size());
    if (normal.size() <= kLineMax) FUZZ_CHECK(first.size() <= kLineMax && last.size() <= kLineMax);
    FUZZ_CHECK(normal.find(first) != std::string::npos);
    FUZZ_CHECK(normal.find(last) != std::string::npos);

    // Case-insensitive comparison is an order: antisymmetric, and equal to its folded self.
    const std::string_view a = line.substr(0, line.size() / 2);
    const std::string_view b = line.substr(line.size() / 2);
    FUZZ_CHECK(sign(fold_compare(a, b)) == -sign(fold_compare(b, a)));
    FUZZ_CHECK(fold_compare(a, a) == 0);
    FUZZ_CHECK(iequals(a, to_lower_ascii(a)));
    FUZZ_CHECK(istarts_with(line, to_lower_ascii(a)));
    return 0;
}
