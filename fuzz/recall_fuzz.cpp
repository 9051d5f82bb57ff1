// The history store and the recall forms (!!, !n, !prefix, ^old^new) over any history.
// Input: lines; all but the last go into the history, the last is the recall command.
#include "base/globals.h"
#include "base/util.h"
#include "editor/history.h"
#include "fuzz/recording_shell.h"
#include "interp/recall.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto lines = fuzz::lines(fuzz::as_text(data, size));
    Shell& shell = fuzz::recording_shell();
    History& history = shell.history;
    for (size_t i = 0; i + 1 < lines.size(); ++i) history.add(lines[i]);
    FUZZ_CHECK(history.size() >= 0 && history.size() <= kHistoryMax);
    for (int i = 0; i < history.size(); ++i) FUZZ_CHECK(history[i].size() <= kLineMax);

    // As the dispatcher calls it.
    const CommandLine cl{std::string(lines.back())};
    if (!history.empty() && cl.word.size() >= 2 && (cl.word[0] == '!' || cl.word[0] == '^'))
        recall_command(shell, DispatchContext(), cl);
    // The recording dispatcher checks each recalled line's length; one command gives one line.
    FUZZ_CHECK(fuzz::dispatched.size() <= 1);

    // Browsing never leaves the history's bounds.
    std::string edit(cl.raw.substr(0, kTypedMax));
    for (int i = 0; i < 3; ++i) {
        history.step_back(edit, 0, static_cast<int>(edit.size()), i == 1);
        FUZZ_CHECK(edit.size() <= kLineMax);
    }
    history.step_forward(edit, 0, static_cast<int>(edit.size()), false);
    FUZZ_CHECK(edit.size() <= kLineMax);
    FUZZ_CHECK(history.cursor() >= 0 && history.cursor() <= history.size());
    return 0;
}
