// Prompt expansion of any PROMPT text, and where the cursor stands after it.
#include "base/globals.h"
#include "fuzz/fuzz_support.h"
#include "shell/prompt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();  // $i draws the help line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The template is handed over directly: setting PROMPT for every input would make the C
    // library keep every value ever set.
    const std::string prompt = fuzz::c_text(fuzz::as_text(data, size));
    static const Drives drives;  // $n names the drive holding the current directory
    PromptFacts facts;
    facts.drives = &drives;
    const std::string shown = expand_prompt(prompt, facts);
    FUZZ_CHECK(shown.size() <= kLineMax);
    const int cols = 1 + static_cast<int>(size % 200);
    const int col = prompt_column(shown, cols);
    FUZZ_CHECK(col >= 0 && col < cols);
    return 0;
}
