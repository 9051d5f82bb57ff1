// Prompt expansion of any PROMPT text.
#include <stdlib.h>

#include "fuzz/fuzz_support.h"
#include "shell/prompt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();   // $i draws the help line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string prompt = fuzz::c_text(fuzz::as_text(data, size));
    // setenv keeps every value it was ever given, which over millions of inputs runs the
    // fuzzer out of memory; putenv of one buffer of our own replaces the entry in place.
    static std::string entry;
    entry = "PROMPT=" + prompt;
    putenv(entry.data());
    const std::string shown = get_prompt();
    // Every $-code stands for a bounded text (a path at most), so the prompt stays in proportion.
    FUZZ_CHECK(shown.size() <= (prompt.size() + 1) * 8192);
    print_prompt();
    const int col = prompt_end_column();
    FUZZ_CHECK(col >= 0);
    return 0;
}
