#include "editor/listing.h"

#include <algorithm>

#include "base/util.h"
#include "editor/echo.h"
#include "terminal/key.h"
#include "terminal/screen.h"

namespace {

constexpr int kColumnGap = 2;

}  // namespace

std::vector<std::string> listing_rows(const std::vector<std::string>& names, int cols) {
    std::vector<std::string> shown;
    std::vector<int> widths;
    shown.reserve(names.size());
    widths.reserve(names.size());
    int widest = 1;
    for (const std::string& n : names) {
        shown.push_back(visible(n));
        widths.push_back(display_width(shown.back()));
        widest = std::max(widest, widths.back());
    }
    const std::size_t count = shown.size();
    if (count == 0) return {};
    // Every column but the last is followed by the gap.
    const int per_row = std::max(1, (std::max(cols, 1) + kColumnGap) / (widest + kColumnGap));
    const std::size_t columns = std::min(count, static_cast<std::size_t>(per_row));
    const std::size_t rows = (count + columns - 1) / columns;
    std::vector<std::string> out(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::string& line = out[r];
        int pad = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            const std::size_t i = c * rows + r;
            if (i >= count) break;
            line.append(static_cast<std::size_t>(pad), ' ');
            line += shown[i];
            pad = widest + kColumnGap - widths[i];
        }
    }
    return out;
}

bool listing_asks(std::size_t count, std::size_t rows, int screen_rows) {
    return count > kListingQueryItems || rows + 1 > static_cast<std::size_t>(std::max(screen_rows, 1));
}

void print_listing(Keyboard& keyboard, const std::vector<std::string>& names) {
    term_write("\r\n");
    const ScreenSize screen = measure_screen();
    const std::vector<std::string> rows = listing_rows(names, screen.cols);
    if (listing_asks(names.size(), rows.size(), screen.rows)) {
        term_write("Display all " + std::to_string(names.size()) + " possibilities? (y or n)");
        const Key key = keyboard.read();
        term_write("\r\n");
        if (!(key == text_key('y') || key == text_key('Y') || key == text_key(' '))) return;
    }
    for (const std::string& r : rows) {
        term_write(r);
        term_write("\r\n");
    }
}
