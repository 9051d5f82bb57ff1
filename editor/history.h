// The history of the last kHistoryMax command lines, and the editor's place in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr int kHistoryMax = 50;

class History {
public:
    // Stores the line unless it equals the newest entry or is longer than a row holds (a cut
    // line would run something else when recalled). The oldest entry goes past kHistoryMax.
    // True when the line was stored.
    bool add(std::string_view line);
    void clear();

    bool empty() const { return rows_.empty(); }
    int size() const { return static_cast<int>(rows_.size()); }
    const std::string& operator[](int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const std::string& newest() const { return rows_.back(); }
    const std::vector<std::string>& rows() const { return rows_; }  // oldest first

    // The editor's browse cursor: one past the newest entry while a line is being typed.
    int cursor() const { return cursor_; }
    void rewind_cursor() { cursor_ = size(); }
    // The entry before (after) the cursor, wrapping round; with `prefix`, the nearest one whose
    // start equals the first `pos` characters of the line, ignoring case. No match: the line is
    // cut back to `len` characters.
    void step_back(std::string& line, int pos, int len, bool prefix);
    void step_forward(std::string& line, int pos, int len, bool prefix);

    // "\t[n]:\tline" per entry; "no history" on standard error when empty.
    void print() const;

private:
    void take(std::string& line, int row);

    std::vector<std::string> rows_;
    int cursor_ = 0;
};
