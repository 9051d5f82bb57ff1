#include "editor/echo.h"

#include "shell/screen.h"

int display_width(std::string_view utf8) {
    int n = 0;
    for (unsigned char c : utf8) if ((c & 0xC0) != 0x80) ++n;
    return n;
}
void echo_begin(int) {}
void echo_put(std::string_view text) { term_write(text); }
void pspace(int n) { for (int i = 0; i < n; ++i) term_write(" "); }
void backspace(int n) { for (int i = 0; i < n; ++i) term_write("\b \b"); }
void backtrack(int n) { for (int i = 0; i < n; ++i) term_write("\b"); }
void forward(int n) { for (int i = 0; i < n; ++i) term_write("\x1b[C"); }
void erase(int n) { pspace(n); backtrack(n); }
void pstring(std::string_view s) { echo_put(s); backtrack(display_width(s)); }
void bell() { term_write("\a"); }
int clean_buf(std::string& s) { return static_cast<int>(s.size()); }
int repos(std::string_view s, int pos) {
    while (pos < static_cast<int>(s.size()) && s[pos] != ' ') ++pos;
    return pos;
}
