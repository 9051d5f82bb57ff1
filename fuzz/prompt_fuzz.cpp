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
    setenv("PROMPT", prompt.c_str(), 1);
    const std::string shown = get_prompt();
    // Every $-code stands for a bounded text (a path at most), so the prompt stays in proportion.
    FUZZ_CHECK(shown.size() <= (prompt.size() + 1) * 8192);
    print_prompt();
    const int col = prompt_end_column();
    FUZZ_CHECK(col >= 0);
    return 0;
}
