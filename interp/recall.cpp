#include "interp/recall.h"

#include <cstdio>

#include "editor/history.h"
#include "interp/dispatch.h"
#include "interp/launch.h"
#include "base/globals.h"
#include "base/util.h"

namespace {

// Set while a recalled line is being dispatched. A recalled line that is itself a recall form
// (a "!!" typed while the history was empty is stored as a plain command) would otherwise
// recall again without end; inside a recall such a line runs as the plain command it was.
bool recalling = false;

void run_recalled(const std::string& result, bool echo) {
    if (result.size() > kLineMax) {
        err_printf("recalled line longer than %zu characters: not run\n", kLineMax);
        return;
    }
    if (echo) std::printf("%s\n", result.c_str());
    FlagSaver inside(recalling, true);
    dispatch_line(result);
}

void no_such_command() { err_printf("no such previous command in history\n"); }

}  // namespace

void recall_command(const std::string& line, const std::string& word) {
    if (curhist <= 0) return;
    if (recalling) {
        launch_step(line, word);
        return;
    }
    const std::string& newest = histstr[curhist - 1];

    if (word[0] == '^') {
        const std::size_t second = word.find('^', 1);
        const std::string old =
            word.substr(1, second == std::string::npos ? std::string::npos : second - 1);
        const std::string replacement =
            second == std::string::npos ? std::string() : word.substr(second + 1);
        const std::size_t at = newest.find(old);
        if (at == std::string::npos) {
            no_such_command();
            return;
        }
        run_recalled(newest.substr(0, at) + replacement + newest.substr(at + old.size()), false);
        return;
    }
    if (line.size() >= 2 && line[1] == '!') {
        run_recalled(newest + line.substr(2), true);
        return;
    }
    if (line.size() >= 2 && line[1] >= '0' && line[1] <= '9') {
        std::size_t i = 1;
        long n = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            if (n <= kHistoryMax) n = n * 10 + (line[i] - '0');   // beyond any entry either way
            ++i;
        }
        if (n < 1 || n > curhist) {
            no_such_command();
            return;
        }
        run_recalled(histstr[n - 1] + line.substr(i), true);
        return;
    }
    const std::string prefix = line.substr(1);
    for (int i = curhist - 1; i >= 0; --i) {
        if (istarts_with(histstr[i], prefix)) {
            run_recalled(histstr[i], true);
            return;
        }
    }
    no_such_command();
}
