// The history store and the recall forms (!!, !n, !prefix, ^old^new) over any history.
// Input: lines; all but the last go into the history, the last is the recall command.
#include "editor/history.h"
#include "interp/recall.h"
#include "fuzz/stub_dispatch.h"
#include "base/globals.h"
#include "base/util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = fuzz::lines(fuzz::as_text(data, size));
    clear_history();
    toadd = true;
    for (size_t i = 0; i + 1 < lines.size(); ++i) add_history(lines[i]);
    FUZZ_CHECK(curhist >= 0 && curhist <= kHistoryMax);
    FUZZ_CHECK(static_cast<int>(histstr.size()) >= curhist);
    for (int i = 0; i < curhist; ++i) FUZZ_CHECK(histstr[i].size() <= kLineMax);

    // As the dispatcher calls it.
    const std::string line = trim(lines.back());
    const std::string word = get_first_token(line);
    fuzz::dispatched.clear();
    if (curhist > 0 && word.size() >= 2 && (word[0] == '!' || word[0] == '^')) recall_command(line, word);
    // The stand-in dispatcher checks each recalled line's length; one command gives one line.
    FUZZ_CHECK(fuzz::dispatched.size() <= 1);

    // Browsing never leaves the history's bounds.
    std::string edit(line.substr(0, kTypedMax));
    for (int i = 0; i < 3; ++i) {
        prev_history(edit, 0, static_cast<int>(edit.size()), i == 1);
        FUZZ_CHECK(edit.size() <= kLineMax);
    }
    next_history(edit, 0, static_cast<int>(edit.size()), false);
    FUZZ_CHECK(edit.size() <= kLineMax);
    FUZZ_CHECK(acthist >= 0 && acthist <= curhist);
    return 0;
}
