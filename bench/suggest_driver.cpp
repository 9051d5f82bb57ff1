// Drives the suggestion for bench/suggest.sh.
//
//   suggest_driver FILE RUNS QUERY...
//
// FILE holds one saved entry a line, oldest first, read as the shell reads its history file.
// Indexes the entries as the first line of a session does, then for each QUERY types it one
// character at a time and takes it back one by one, finding the suggestion at every key, as
// the editor does before it draws; then the same keys with each search made afresh (no
// earlier search to go on from), which is what a key costs at worst. Prints, each the median
// of RUNS: the ms of the index, then per query (split by the byte 0x1F) the query (quoted),
// the suggestion for the whole query, the slowest key and the slowest fresh search in
// microseconds of the thread's own CPU time (a busy machine's waits for a CPU are not the
// search's), and the slowest fresh search in microseconds of the clock on the wall.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "editor/history_file.h"
#include "editor/suggest.h"

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

// This thread's CPU time in microseconds.
double cpu_us() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: suggest_driver FILE RUNS QUERY...\n");
        return 2;
    }
    HistoryFile file(argv[1], 10000000);
    const std::vector<std::string>& saved = file.entries();
    const std::vector<std::string> session;
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<double> index_ms;
    for (int r = 0; r < runs; ++r) {
        HistorySuggester fresh;
        const auto t = Clock::now();
        fresh.begin_line(&session, &saved);
        index_ms.push_back(us_since(t) / 1000);
    }
    std::printf("%zu %.2f\n", saved.size(), median(index_ms));
    HistorySuggester s;
    s.begin_line(&session, &saved);
    for (int q = 3; q < argc; ++q) {
        const std::string query = argv[q];
        std::vector<double> slowest, slowest_fresh, slowest_wall;
        std::string found;
        for (int r = 0; r < runs; ++r) {
            double worst = 0, worst_fresh = 0, worst_wall = 0;
            std::vector<std::string> keys;  // the line after each key: typed, then taken back
            for (std::size_t n = 1; n <= query.size(); ++n) keys.push_back(query.substr(0, n));
            for (std::size_t n = query.size(); n-- > 1;) keys.push_back(query.substr(0, n));
            s.begin_line(&session, &saved);
            for (const std::string& line : keys) {
                const double c = cpu_us();
                const std::string_view rest = s.suggest(line);
                worst = std::max(worst, cpu_us() - c);
                if (line == query) found = std::string(rest);
            }
            for (const std::string& line : keys) {
                s.begin_line(&session, &saved);
                const auto t = Clock::now();
                const double c = cpu_us();
                s.suggest(line);
                worst_fresh = std::max(worst_fresh, cpu_us() - c);
                worst_wall = std::max(worst_wall, us_since(t));
            }
            slowest.push_back(worst);
            slowest_fresh.push_back(worst_fresh);
            slowest_wall.push_back(worst_wall);
        }
        std::printf("\"%s\"\x1f\"%s\"\x1f%.1f\x1f%.1f\x1f%.1f\n", query.c_str(), found.c_str(),
                    median(slowest), median(slowest_fresh), median(slowest_wall));
    }
    return 0;
}
