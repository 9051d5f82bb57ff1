#include "interp/recall.h"

#include <cstdio>

#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"

namespace {

// The recalled line sets the status as it runs.
Outcome run_recalled(Shell& shell, const DispatchContext& context, const std::string& result, bool echo) {
    // Checked after the edit, since a replacement or an added tail can make the line longer than
    // the entry it came from.
    if (result.size() > kLineMax) {
        err_printf("recalled line longer than %zu characters: not run\n", kLineMax);
        return failure();
    }
    if (echo) std::printf("%s\n", visible(result).c_str());
    shell.dispatch(context.nested(Origin::recall), result);
    return {};
}

Outcome no_such_command() {
    err_printf("no such previous command in history\n");
    return failure();
}

}  // namespace

Outcome recall_command(Shell& shell, const DispatchContext& context, const CommandLine& cl) {
    const History& history = shell.history;
    // The entries before the line around this one, when it recorded itself first (a list).
    const int last = history.size() - 1 - context.own_entries();
    if (last < 0) return {};
    const std::string& line = cl.raw;
    const std::string& word = cl.word;
    const std::string newest = history[last];

    if (word[0] == '^') {
        const std::size_t second = word.find('^', 1);
        const std::string old = word.substr(1, second == std::string::npos ? std::string::npos : second - 1);
        const std::string replacement = second == std::string::npos ? std::string() : word.substr(second + 1);
        const std::size_t at = newest.find(old);
        if (at == std::string::npos) return no_such_command();
        // Echoed like every other recall: a line never runs unseen.
        return run_recalled(shell, context,
                            newest.substr(0, at) + replacement + newest.substr(at + old.size()), true);
    }
    if (line.size() >= 2 && line[1] == '!')
        return run_recalled(shell, context, newest + line.substr(2), true);
    if (line.size() >= 2 && line[1] >= '0' && line[1] <= '9') {
        std::size_t i = 1;
        long n = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            if (n <= kHistoryMax) n = n * 10 + (line[i] - '0');  // beyond any entry either way
            ++i;
        }
        if (n < 1 || n > history.size()) return no_such_command();
        return run_recalled(shell, context, history[static_cast<int>(n - 1)] + line.substr(i), true);
    }
    // Letter case ignored in every script.
    const std::string prefix = unicode::fold(std::string_view(line).substr(1));
    for (int i = last; i >= 0; --i) {
        if (unicode::folded_prefix(history[i], prefix) != unicode::kNoMatch)
            return run_recalled(shell, context, history[i], true);
    }
    return no_such_command();
}
