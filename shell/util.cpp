/*
 * Supplies ASCII text helpers, token splitting, directory changes and error output.
 * Case-insensitive equality, prefix tests and sorting all rest on fold_compare, which folds only A
 * to Z, so bytes from 0x80 up compare by value whatever the locale.
 */
#include "shell/util.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "shell/drives.h"

bool is_ws(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

static unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int fold_compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned bytes widen to int, so the sign gives the order: "Abc" against "abd" yields 99
        // - 100 = -1.
        const int d = fold(a[i]) - fold(b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && fold_compare(a, b) == 0; }

bool istarts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && fold_compare(s.substr(0, prefix.size()), prefix) == 0;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return out;
}

std::string left_just(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_ws(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string right_trim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && is_ws(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string trim(std::string_view s) { return right_trim(left_just(s)); }

void rid_quotes(std::string& s) { std::erase(s, '"'); }

int odd_quote(std::string_view s) { return static_cast<int>(std::count(s.begin(), s.end(), '"') % 2); }

// Counts the bytes that are not spaces; a tab still counts, so "a b" gives 2.
int ridspace_count(std::string_view s) {
    return static_cast<int>(s.size() - std::count(s.begin(), s.end(), ' '));
}

std::string get_first_token(std::string_view line) {
    // Only a quote in the very first byte groups words, and it is stripped; after leading blanks
    // it is an ordinary character.
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        if (close != std::string_view::npos) return std::string(line.substr(1, close - 1));
        if (line.size() > 2) return std::string(line.substr(1));
        return {};
    }
    std::size_t i = 0;
    while (i < line.size() && is_ws(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !is_ws(line[j])) ++j;
    return std::string(line.substr(i, j - i));
}

// Unlike get_first_token, keeps the quotes and splits at spaces only: copy "a b" gives "a b" with
// both quotes, and a trailing space gives an empty token.
std::string get_last_token(std::string_view line) {
    if (line.empty()) return {};
    if (line.back() != '"') {
        const std::size_t sp = line.rfind(' ');
        return std::string(sp == std::string_view::npos ? line : line.substr(sp + 1));
    }
    if (line.size() >= 2) {
        // The search starts one byte before the closing quote, which would otherwise match itself.
        const std::size_t open = line.rfind('"', line.size() - 2);
        if (open != std::string_view::npos) return std::string(line.substr(open));
    }
    const std::size_t sp = line.rfind(' ', line.size() - 1);
    return std::string(sp == std::string_view::npos ? line : line.substr(sp + 1));
}

std::string get_cwd() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf) == nullptr) return {};
    return buf;
}

// Takes backslashes as slashes and drops one trailing slash, except from the root itself. Returns
// 0, or -1 for an empty path or a failed chdir.
int changedir(std::string_view path) {
    std::string p(path);
    for (char& c : p) if (c == '\\') c = '/';
    if (p.empty()) return -1;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (::chdir(p.c_str()) != 0) return -1;
    // Runs only after chdir succeeds, and records the directory as the system reports it, not as
    // typed.
    remember_drive_dir(get_cwd());
    return 0;
}

int is_dir2(std::string_view name) {
    (void)name;
    return 0;  // placeholder until the path helpers land
}

// Stable, so names differing only in case keep their incoming order.
void strsort(std::vector<std::string>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const std::string& a, const std::string& b) { return fold_compare(a, b) < 0; });
}

void err_printf(const char* format, ...) {
    // Buffered output goes out first, so the message appears after the text printed before it.
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
