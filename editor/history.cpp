#include "editor/history.h"

#include <cstdio>

#include "shell/globals.h"

std::vector<std::string> histstr;
int curhist = 0;
int acthist = 0;

void add_history(std::string_view line) {
    if (!toadd) return;
    if (curhist > 0 && histstr.back() == line) return;
    if (curhist == kHistoryMax) shift_history();
    histstr.emplace_back(line);
    curhist = static_cast<int>(histstr.size());
}
void shift_history() {
    if (!histstr.empty()) histstr.erase(histstr.begin());
    curhist = static_cast<int>(histstr.size());
}
void prev_history(std::string&, int, int, bool) {}
void next_history(std::string&, int, int, bool) {}
void print_history() {
    for (int i = 0; i < curhist; ++i) std::printf("%d: %s\n", i + 1, histstr[i].c_str());
}
void clear_history() {
    histstr.clear();
    curhist = acthist = 0;
}
