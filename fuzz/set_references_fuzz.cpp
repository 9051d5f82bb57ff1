// "set NAME=value" with %NAME% references: the expansion is refused or within the assignment
// limit, the name part before "=" is never expanded, and text without "%" is unchanged.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_check.h"
#include "interp/builtins/builtins.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool env_ready = [] {
        // A few variables to expand, one of them long enough to overflow the limit.
        setenv("FUZZ_SHORT", "x", 1);
        setenv("FUZZ_EMPTY", "", 1);
        setenv("FUZZ_LONG", std::string(700, 'L').c_str(), 1);
        return true;
    }();
    (void)env_ready;

    const std::string_view text = fuzz::as_text(data, size);
    if (text.find('\0') != std::string_view::npos) return 0;  // a typed line holds no NUL
    const std::optional<std::string> out = expand_set_references(text);
    if (!out) return 0;
    FUZZ_CHECK(out->size() <= kAssignmentMax);
    const std::size_t eq = text.find('=');
    if (eq != std::string_view::npos) FUZZ_CHECK(out->compare(0, eq + 1, text.substr(0, eq + 1)) == 0);
    if (text.find('%') == std::string_view::npos) FUZZ_CHECK(*out == text);
    return 0;
}
