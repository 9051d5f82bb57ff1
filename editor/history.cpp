#include "editor/history.h"

#include <cstdio>

#include "base/globals.h"
#include "base/util.h"

std::vector<std::string> histstr;
int curhist = 0;
int acthist = 0;
bool toadd = true;

namespace {

// The row holds the line when its first `pos` characters equal the prefix, ignoring case.
bool has_prefix(const std::string& row, std::string_view prefix) { return istarts_with(row, prefix); }

void take(std::string& line, int row) {
    acthist = row;
    line = histstr[static_cast<std::size_t>(row)];
}

// No entry matched: the line keeps its text, cut back to the length the editor gave.
void keep(std::string& line, int len) {
    if (len >= 0 && static_cast<std::size_t>(len) < line.size()) line.resize(static_cast<std::size_t>(len));
}

std::string_view prefix_of(const std::string& line, int pos) {
    std::size_t n = pos < 0 ? 0 : static_cast<std::size_t>(pos);
    if (n > line.size()) n = line.size();
    return std::string_view(line).substr(0, n);
}

}  // namespace

void add_history(std::string_view line) {
    if (!toadd) return;
    // A row holds at most kLineMax characters; a cut line would run something else when
    // recalled, so a longer one is not stored at all.
    if (line.size() > kLineMax) return;
    if (curhist > 0 && histstr[static_cast<std::size_t>(curhist - 1)] == line) return;
    if (curhist >= kHistoryMax) shift_history();
    histstr.resize(static_cast<std::size_t>(curhist));
    histstr.emplace_back(line);
    curhist = static_cast<int>(histstr.size());
    acthist = curhist;
}

void shift_history() {
    if (!histstr.empty()) histstr.erase(histstr.begin());
    curhist = static_cast<int>(histstr.size());
    acthist = curhist;
}

void prev_history(std::string& line, int pos, int len, bool prefix) {
    if (curhist <= 0) return;
    if (acthist > curhist || acthist < 0) acthist = curhist;
    if (!prefix || len == 0) {
        int row = acthist - 1;
        if (row < 0) row = curhist - 1;
        take(line, row);
        return;
    }
    const std::string want(prefix_of(line, pos));
    for (int row = acthist - 1; row >= 0; --row) {
        if (has_prefix(histstr[static_cast<std::size_t>(row)], want)) return take(line, row);
    }
    for (int row = curhist - 1; row >= 0; --row) {
        if (has_prefix(histstr[static_cast<std::size_t>(row)], want)) return take(line, row);
    }
    keep(line, len);
}

void next_history(std::string& line, int pos, int len, bool prefix) {
    if (curhist <= 0) return;
    if (acthist > curhist || acthist < 0) acthist = curhist;
    if (!prefix || len == 0) {
        int row = acthist + 1;
        if (row >= curhist) row = 0;
        take(line, row);
        return;
    }
    const std::string want(prefix_of(line, pos));
    for (int row = acthist + 1; row < curhist; ++row) {
        if (has_prefix(histstr[static_cast<std::size_t>(row)], want)) return take(line, row);
    }
    for (int row = 0; row < curhist; ++row) {
        if (has_prefix(histstr[static_cast<std::size_t>(row)], want)) return take(line, row);
    }
    keep(line, len);
}

void print_history() {
    if (curhist <= 0) {
        err_printf("no history\n");
        return;
    }
    // A line may hold a completed name with control bytes in it: shown, never sent.
    for (int i = 0; i < curhist; ++i)
        std::printf("\t[%d]:\t%s\n", i + 1, for_stdout(histstr[static_cast<std::size_t>(i)]).c_str());
}

void clear_history() {
    histstr.clear();
    curhist = 0;
    acthist = 0;
}
