#include "editor/history.h"

#include <cstdio>

#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"

namespace {

// No entry matched: the line keeps its text, cut back to the length the editor gave.
void keep(std::string& line, int len) {
    // A negative or larger len leaves the line alone, so resize never pads it with NULs.
    if (len >= 0 && static_cast<std::size_t>(len) < line.size()) line.resize(static_cast<std::size_t>(len));
}

std::string prefix_of(const std::string& line, int pos) {
    std::size_t n = pos < 0 ? 0 : static_cast<std::size_t>(pos);
    if (n > line.size()) n = line.size();
    return line.substr(0, n);
}

// The prefix search's test: the entry begins with the fold `want`, letter case ignored in every
// script.
bool begins_with(const std::string& entry, const std::string& want) {
    return unicode::folded_prefix(entry, want) != unicode::kNoMatch;
}

}  // namespace

bool History::add(std::string_view line) {
    if (line.size() > kLineMax) return false;
    if (!rows_.empty() && rows_.back() == line) return false;
    // Erasing shifts the remaining rows down by one, so an old cursor would name another entry
    // until the rewind below.
    if (size() >= kHistoryMax) rows_.erase(rows_.begin());
    rows_.emplace_back(line);
    rewind_cursor();
    return true;
}

void History::clear() {
    rows_.clear();
    cursor_ = 0;
}

void History::take(std::string& line, int row) {
    cursor_ = row;
    line = (*this)[row];
}

void History::step_back(std::string& line, int pos, int len, bool prefix) {
    if (empty()) return;
    if (cursor_ > size() || cursor_ < 0) cursor_ = size();
    if (!prefix || len == 0) {
        int row = cursor_ - 1;
        if (row < 0) row = size() - 1;
        take(line, row);
        return;
    }
    const std::string want = unicode::fold(prefix_of(line, pos));
    for (int row = cursor_ - 1; row >= 0; --row) {
        if (begins_with((*this)[row], want)) return take(line, row);
    }
    for (int row = size() - 1; row >= 0; --row) {
        if (begins_with((*this)[row], want)) return take(line, row);
    }
    keep(line, len);
}

void History::step_forward(std::string& line, int pos, int len, bool prefix) {
    if (empty()) return;
    if (cursor_ > size() || cursor_ < 0) cursor_ = size();
    if (!prefix || len == 0) {
        int row = cursor_ + 1;
        if (row >= size()) row = 0;
        take(line, row);
        return;
    }
    const std::string want = unicode::fold(prefix_of(line, pos));
    for (int row = cursor_ + 1; row < size(); ++row) {
        if (begins_with((*this)[row], want)) return take(line, row);
    }
    for (int row = 0; row < size(); ++row) {
        if (begins_with((*this)[row], want)) return take(line, row);
    }
    keep(line, len);
}

void History::print() const {
    if (empty()) {
        err_printf("no history\n");
        return;
    }
    // A line may hold a completed name with control bytes in it: shown, never sent.
    for (int i = 0; i < size(); ++i) std::printf("\t[%d]:\t%s\n", i + 1, for_stdout((*this)[i]).c_str());
}
