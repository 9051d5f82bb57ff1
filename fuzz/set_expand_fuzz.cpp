// "set" %-references, and the library path composed from the two extended paths.
// Input: the assignment, then up to two NUL-separated texts for the begin and end paths.
#include <stdlib.h>

#include "fuzz/fuzz_support.h"
#include "interp/builtins.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("FOO", "bar", 1);
    setenv("LONG", std::string(600, 'x').c_str(), 1);
    setenv("EMPTY", "", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const size_t nul1 = input.find('\0');
    const std::string_view assignment = input.substr(0, nul1);

    const auto expanded = expand_set_references(assignment);
    if (expanded) FUZZ_CHECK(expanded->size() <= kAssignmentMax);
    // Text without a reference is taken as it is.
    if (assignment.find('%') == std::string_view::npos && assignment.size() <= kAssignmentMax) {
        FUZZ_CHECK(expanded && *expanded == assignment);
    }

    std::string_view begin, end;
    if (nul1 != std::string_view::npos) {
        const std::string_view rest = input.substr(nul1 + 1);
        const size_t nul2 = rest.find('\0');
        begin = rest.substr(0, nul2);
        if (nul2 != std::string_view::npos) end = rest.substr(nul2 + 1);
    }
    const std::string path = compose_library_path(begin, "/usr/lib", end);
    // An empty element would mean the current directory: a program would load libraries from
    // wherever the user happens to stand.
    FUZZ_CHECK(path.find("::") == std::string::npos);
    FUZZ_CHECK(path.empty() || (path.front() != ':' && path.back() != ':'));
    FUZZ_CHECK(path.find(';') == std::string::npos);
    return 0;
}
