// "exit N": ends the shell with status N, as sh does. "exit" alone is the dispatcher's own.
#include <cstdio>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/command_line.h"

namespace {

// Digits beyond any status sh could mean; more are not a number here.
constexpr std::size_t kStatusDigitsMax = 18;

// An optional sign and decimal digits, as sh takes them; none for anything else.
std::optional<long long> status_number(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
    if (i == text.size() || text.size() - i > kStatusDigitsMax) return std::nullopt;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        n = n * 10 + (text[i] - '0');
    }
    return negative ? -n : n;
}

}  // namespace

Outcome exit_builtin(Shell&, const DispatchContext&, const CommandLine& cl) {
    const std::vector<std::string> words = sh_words(cl.argument);
    if (words.size() > 1) {
        err_printf("exit: too many arguments\n");
        return failure();
    }
    if (words.empty()) throw ShellExit{0};  // a quoted "exit" alone
    const std::string word = unquote_path(words.front());
    const std::optional<long long> n = status_number(word);
    if (!n) {
        err_printf("exit: '%s': not a number\n", visible(word).c_str());
        return failure(2);
    }
    // The status a parent sees is the low byte, as for sh's "exit 300" or "exit -1".
    throw ShellExit{static_cast<int>(static_cast<unsigned long long>(*n) & 0xff)};
}
