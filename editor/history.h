// The history of the last kHistoryMax command lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int kHistoryMax = 50;

extern std::vector<std::string> histstr;  // oldest first; at most kHistoryMax rows
extern int curhist;                       // rows in use
extern int acthist;                       // the editor's browse cursor

// The history recording switch: off while the shell dispatches a line it made itself.
extern bool toadd;

void add_history(std::string_view line);  // no-op while toadd is off or equal to the newest
void shift_history();
void prev_history(std::string& line, int pos, int len, bool prefix);
void next_history(std::string& line, int pos, int len, bool prefix);
void print_history();
void clear_history();
