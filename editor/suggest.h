// The suggestion of the rest of the line from the history: while the cursor is at the end of
// the line, the newest entry that begins with the typed text (byte for byte) and is longer. The
// editor shows the rest after the cursor; it is never part of the line until a key takes it.
//
// Entries are searched newest first: the session's, then the saved ones, as Ctrl-R lists them.
// The saved list may hold a hundred thousand entries, so each gets a small key (its first eight
// bytes and its length) kept in one array: a search reads the keys in order and opens an entry
// only when its key matches. Typing one more character searches on from the last match only,
// since an entry that begins with the longer text also begins with the shorter one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class HistorySuggester {
public:
    // A new line begins with these entries (oldest first, as the history and the history file
    // keep them); both must stay as they are until the next call. The saved entries are the
    // list the history file gave last time grown at its end, or another list (the file was cut
    // back), which is indexed again.
    void begin_line(const std::vector<std::string>* session, const std::vector<std::string>* saved);

    // The rest of the newest entry that begins with `line` and is longer; "" for none and for
    // an empty line. The view points into the entry. An entry whose rest would begin inside a
    // character (a combining mark after the typed text) is passed over.
    std::string_view suggest(std::string_view line);

private:
    struct Key {
        std::uint64_t head = 0;  // the first eight bytes, the first the most significant
        std::size_t size = 0;
    };
    static Key key_of(std::string_view s);
    void index_saved();
    const std::string& entry_at(std::size_t position) const;  // newest first, across both lists
    std::size_t entries() const;

    const std::vector<std::string>* session_ = nullptr;
    const std::vector<std::string>* saved_ = nullptr;
    std::vector<Key> saved_keys_;  // one per saved entry, oldest first
    std::string last_saved_;       // the newest saved entry indexed, to tell a grown list
    std::vector<Key> session_keys_;

    // The last search: its line and where its match was (newest first), or none.
    bool searched_ = false;
    bool narrowable_ = false;  // no entry newer than the match was passed over for a longer line
    std::string last_line_;
    std::size_t last_match_ = 0;
    bool last_found_ = false;
};

// How much of a suggestion Alt-F takes: the characters up to the end of its next word (the
// separators before the word, then the word), or all of it when no word follows.
std::size_t next_word_length(std::string_view suggestion);
