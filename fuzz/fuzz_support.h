// Helpers the fuzz targets share beyond fuzz_check.h: splitting into lines, C text, quiet
// output and a scratch directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace fuzz {

// Splits at '\n' (the last piece may be empty).
inline std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// The text up to the first NUL: what an environment variable or a C string can hold.
inline std::string c_text(std::string_view s) { return std::string(s.substr(0, s.find('\0'))); }

// What the code writes to standard output is not under test; keep it off the fuzzer's console.
void silence_stdout();

// The target's own scratch directory, made once per process.
const std::string& scratch_dir();

}  // namespace fuzz
