// Drives the completion engine for bench/complete.sh.
//
//   complete_driver make DIR N          N empty files, three in four beginning with "f"
//   complete_driver tab DIR WORD RUNS   plain-mode Tabs on "ls WORD": the first Tab in the
//                                       directory, then the usual next one (a letter typed
//                                       after what the first inserted, Tab again); prints the
//                                       median ms of each
//   complete_driver list DIR WORD RUNS  the same for what the cycling and popup modes do before
//                                       showing anything: read, filter and sort
//   complete_driver commands DIR WORD RUNS  plain-mode Tabs on the command word WORD (every
//                                       PATH directory read): the first Tab of a session, then
//                                       ten more; prints the median ms of each and the count
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/util.h"
#include "complete/candidates.h"
#include "complete/complete.h"
#include "complete/dir_cache.h"
#include "complete/token.h"

namespace {

const Drives& drives() {
    static const Drives d;
    return d;
}

Completer& completer() {
    static Completer c(drives());
    return c;
}
DirCache& cache() { return completer().cache(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: complete_driver make DIR N | tab DIR WORD RUNS | list DIR WORD RUNS\n");
        return 2;
    }
    const std::string cmd = argv[1];
    if (chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (cmd == "make") {
        const long n = std::atol(argv[3]);
        char name[64];
        for (long i = 0; i < n; ++i) {
            std::snprintf(name, sizeof name, "%s%07ld.dat", i % 4 == 3 ? "g" : "f", i);
            const int fd = ::open(name, O_CREAT | O_WRONLY, 0644);
            if (fd < 0) {
                std::perror(name);
                return 1;
            }
            ::close(fd);
        }
        return 0;
    }
    if (argc < 5) return 2;
    const std::string word = argv[3];
    const int runs = std::max(1, std::atoi(argv[4]));
    // The engine echoes to the terminal; the figures go to standard error.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // The letter typed between the two Tabs: one in ten names go on with it.
    const char letter = '1';
    std::vector<double> first;
    std::vector<double> repeat;
    std::size_t found = 0;
    std::size_t found_again = 0;
    if (cmd == "commands") {
        for (int r = 0; r < runs; ++r) {
            Completer fresh(drives());  // a session's first Tab: nothing kept yet
            first.push_back(time_ms([&] { fresh.complete_word(word, static_cast<int>(word.size())); }));
            for (int k = 0; k < 10; ++k)
                repeat.push_back(time_ms([&] { fresh.complete_word(word, static_cast<int>(word.size())); }));
            found = fresh.programs().names().size();
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%.2f %.2f %zu 0\n", median(first), median(repeat), found);
        return 0;
    }
    for (int r = 0; r < runs; ++r) {
        cache().clear();  // every run starts with a Tab never pressed here
        if (cmd == "tab") {
            std::string line = "ls " + word;
            first.push_back(time_ms(
                [&] { line = completer().complete_word(line, static_cast<int>(line.size())).now.line; }));
            found = line.size();
            line.push_back(letter);
            repeat.push_back(time_ms(
                [&] { line = completer().complete_word(line, static_cast<int>(line.size())).now.line; }));
            found_again = line.size();
        } else {
            auto read = [&](const std::string& name) {
                std::vector<std::string> c;
                EntryFilter f;
                f.name = name;
                list_candidates(cache(), ".", f, c);
                strsort(c);
                return c;
            };
            std::string next;
            first.push_back(time_ms([&] {
                const std::vector<std::string> c = read(word);
                found = c.size();
                next = word + common_beginning(c, word) + letter;
            }));
            repeat.push_back(time_ms([&] { found_again = read(next).size(); }));
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%.1f %.1f %zu %zu\n", median(first), median(repeat), found, found_again);
    return 0;
}
