// The incremental history search (Ctrl-R): a popup over every line ever recorded, narrowed by
// what is typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class AlternateScreen;
class Keyboard;

// The lines the search offers: the session's lines (oldest first, as the history keeps them),
// then the saved ones (oldest first, as the file keeps them), together newest first with each
// text once. The views point into the two lists.
std::vector<std::string_view> search_entries(const std::vector<std::string>& session,
                                             const std::vector<std::string>& saved);

// The entries that contain a query, letter case ignored in every script (unicode::fold), the
// match beginning and ending where characters of the entry do. Typing one more character
// narrows the last result instead of scanning everything again, and taking one back returns to
// the result kept for the shorter query.
class HistoryFilter {
public:
    explicit HistoryFilter(const std::vector<std::string_view>& entries);

    void set_query(std::string_view query);
    // Indexes into the entries, in their order.
    const std::vector<int>& matches() const { return steps_.back().matches; }
    int size() const { return static_cast<int>(offsets_.size()) - 1; }

private:
    struct Step {
        std::string query;  // folded
        std::vector<int> matches;
        // The matches and the entries whose fold holds the query only across a character's fold,
        // which a longer query may match; kept when there are such entries.
        std::vector<int> near;
        bool near_apart = false;
    };
    std::string_view folded(int i) const;
    // The fold of entry i, which holds the fold `q`, holds it where characters of the entry begin and end.
    bool holds(int i, std::string_view q) const;

    std::string folded_;                // every entry folded, each followed by a NUL
    std::vector<std::size_t> offsets_;  // where each entry starts in folded_; one past the last
    std::vector<std::pair<int, std::string_view>> beyond_ascii_;  // the entries not all ASCII, in order
    std::vector<Step> steps_;  // the result of each query on the way to the current one
};

// The columns the widest entry takes: the popup's width before the screen limits it.
int search_list_width(const std::vector<std::string_view>& entries);

// Opens the search popup over `entries` (newest first) with `query` as the first filter.
// The chosen entry, or none when cancelled, when there is nothing to search, or when the
// screen is too small.
std::optional<std::string> search_history(Keyboard& keyboard, AlternateScreen& alternate,
                                          const std::vector<std::string_view>& entries,
                                          std::string_view query);
