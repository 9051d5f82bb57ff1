#include "editor/echo.h"

#include "terminal/screen.h"

namespace {

// Shown as ^X: two narrow cells, each of which may end a row.
bool is_caret_pair(const unicode::Cluster& u) {
    return u.width == 2 && u.shown.size() == 2 && u.shown[0] == '^';
}
// Takes more than one column and never splits across rows (when it fits in one).
bool is_wide(const unicode::Cluster& u, int cols) {
    return u.width >= 2 && u.width <= cols && !is_caret_pair(u);
}

// Cell index after cluster u is written at cell p of a terminal `cols` wide. A wide cluster
// that would straddle the row's end goes to the next row, leaving the cells before it blank.
int advance(int p, const unicode::Cluster& u, int cols) {
    if (is_wide(u, cols) && p % cols + u.width > cols) p += cols - p % cols;
    return p + u.width;
}

}  // namespace

int display_width(std::string_view utf8, const unicode::WidthOverrides* widths) {
    return unicode::text_width(utf8, widths);
}

EchoPos layout_end(std::string_view text, int start_col, int cols, const unicode::WidthOverrides* widths) {
    if (cols < 1) cols = 1;
    int p = start_col < 0 ? 0 : start_col % cols;
    for (std::size_t i = 0; i < text.size();) {
        const unicode::Cluster u = unicode::cluster_at(text, i, widths);
        p = advance(p, u, cols);
        i = u.end;
    }
    return {p / cols, p % cols};
}

void bell() { term_write("\a"); }

int clean_buf(std::string& s) {
    std::string out;
    out.reserve(s.size());
    bool quote_pending = false;
    for (char c : s) {
        if (c != '"') {
            out.push_back(c);
            quote_pending = false;
        } else if (!quote_pending) {
            out.push_back(c);
            quote_pending = true;
        } else {
            out.pop_back();
            quote_pending = false;
        }
    }
    s = std::move(out);
    return static_cast<int>(s.size());
}

int quoted_word_end(std::string_view s, int pos) {
    const int n = static_cast<int>(s.size());
    if (pos < 0) pos = 0;
    bool in_quotes = false, in_word = false;
    for (int i = 0; i < n; ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        if (c == '"') {
            in_quotes = !in_quotes;
            if (in_quotes) in_word = true;
        } else if (c == ' ') {
            if (!in_quotes) in_word = false;
        } else {
            in_word = true;
        }
        if (i >= pos && !in_word && !in_quotes) return i;
    }
    return n;
}
