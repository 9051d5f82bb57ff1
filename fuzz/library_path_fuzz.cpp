// The library path composed from the two extended paths and the inherited one.
// Input: begin path, NUL, inherited value, NUL, end path.
#include "fuzz/fuzz_support.h"
#include "interp/builtins/builtins.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = fuzz::as_text(data, size);
    const std::string_view begin = fuzz::next_field(rest);
    const std::string_view inherited = fuzz::next_field(rest);
    const std::string_view end = fuzz::next_field(rest);
    const std::string path = compose_library_path(begin, inherited, end);
    // An empty element would mean the current directory: a program would load libraries from
    // wherever the user happens to stand.
    FUZZ_CHECK(path.find("::") == std::string::npos);
    FUZZ_CHECK(path.empty() || (path.front() != ':' && path.back() != ':'));
    FUZZ_CHECK(path.find(';') == std::string::npos);
    // A relative entry would name a different folder wherever a program runs.
    FUZZ_CHECK(path.empty() || path.front() == '/');
    for (std::size_t at = path.find(':'); at != std::string::npos; at = path.find(':', at + 1))
        FUZZ_CHECK(at + 1 < path.size() && path[at + 1] == '/');
    FUZZ_CHECK(path.size() <= begin.size() + inherited.size() + end.size() + 2);
    return 0;
}
