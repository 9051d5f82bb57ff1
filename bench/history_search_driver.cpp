// Drives the Ctrl-R search for bench/history_search.sh.
//
//   history_search_driver FILE RUNS QUERY...
//   history_search_driver --saved FILE
//
// FILE holds one saved entry a line, oldest first. For each run: reads the file as the shell
// reads it for the search, opens the
// search as the popup does before it draws (the entries newest first and each once, the
// folded text, the width, the first page of rows as the window writes them), then types each
// QUERY one character at a time, each key filtering and formatting the page again, and takes
// the characters back one by one. Prints the median ms of reading, of opening, and of the
// slowest key, then one line per key typed: the query so far (quoted), its matches, the median ms, split by
// the byte 0x1F.
//
// With --saved, what the shell does with its history file once: the start-up read of the
// newest entries, then two searches (the first reads the file, the second what was added
// since); prints the ms of each and the entries found.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/history_file.h"
#include "editor/history_search.h"
#include "terminal/window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPageRows = 22;  // a 25-row screen: the frame, the query row and 22 entries
constexpr int kWidth = 78;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// What drawing a page costs before the bytes reach the terminal.
std::size_t format_page(const std::vector<std::string_view>& entries, const HistoryFilter& f) {
    std::size_t bytes = 0;
    const std::vector<int>& m = f.matches();
    for (int r = 0; r < kPageRows && r < static_cast<int>(m.size()); ++r)
        bytes += wm_fit(entries[static_cast<std::size_t>(m[static_cast<std::size_t>(r)])], kWidth).size();
    return bytes;
}

int saved_file(const char* path) {
    HistoryFile file(path);
    History history;
    auto t = Clock::now();
    file.load_into(history);
    const double load_ms = ms_since(t);
    t = Clock::now();
    std::size_t n = file.entries().size();
    const double first_ms = ms_since(t);
    t = Clock::now();
    n += file.entries().size();
    const double second_ms = ms_since(t);
    std::printf("%.2f %.2f %.3f %d %zu\n", load_ms, first_ms, second_ms, history.size(), n / 2);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--saved") return saved_file(argv[2]);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE RUNS QUERY...\n", argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[2]));
    std::vector<std::string> keys;  // every query state typed, then taken back
    for (int q = 3; q < argc; ++q) {
        const std::string query = argv[q];
        for (std::size_t i = 1; i <= query.size(); ++i) keys.push_back(query.substr(0, i));
        for (std::size_t i = query.size(); i-- > 0;) keys.push_back(query.substr(0, i));
    }
    std::vector<double> read_ms, open_ms, worst_ms;
    std::vector<std::vector<double>> key_ms(keys.size());
    std::vector<std::size_t> counts(keys.size());
    std::size_t sink = 0;
    std::size_t entries_n = 0;
    for (int run = 0; run < runs; ++run) {
        auto t = Clock::now();
        const std::vector<std::string> saved = HistoryFile(argv[1]).entries();
        read_ms.push_back(ms_since(t));
        // The session's 50 lines are the newest saved ones.
        const std::vector<std::string> session(saved.end() - std::min<std::size_t>(50, saved.size()),
                                               saved.end());
        t = Clock::now();
        const std::vector<std::string_view> entries = search_entries(session, saved);
        HistoryFilter filter(entries);
        sink += static_cast<std::size_t>(search_list_width(entries));
        filter.set_query("");
        sink += format_page(entries, filter);
        open_ms.push_back(ms_since(t));
        entries_n = entries.size();
        double worst = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            t = Clock::now();
            filter.set_query(keys[k]);
            sink += format_page(entries, filter);
            const double ms = ms_since(t);
            key_ms[k].push_back(ms);
            counts[k] = filter.matches().size();
            worst = std::max(worst, ms);
        }
        worst_ms.push_back(worst);
    }
    std::printf("%zu %.2f %.2f %.2f\n", entries_n, median(read_ms), median(open_ms), median(worst_ms));
    for (std::size_t k = 0; k < keys.size(); ++k)
        std::printf("\"%s\"\x1f%zu\x1f%.3f\n", keys[k].c_str(), counts[k], median(key_ms[k]));
    return sink == 0 ? 1 : 0;
}
