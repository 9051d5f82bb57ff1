// Raw keyboard input: the bytes the terminal sends, read and decoded into keys
// (terminal/key.h), with what is read ahead of the key being handled.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "terminal/key.h"
#include "terminal/key_decoder.h"

// Input that is not a terminal is text, read line by line: a line feed ends a line, a carriage
// return just before it is dropped, NUL bytes are dropped, every other byte belongs to the line.
enum class TextLine {
    kLine,      // `line` holds the next line (the last one may have had no line end)
    kOverlong,  // the line was longer than kTypedMax and was read to its end and dropped
    kEnd,       // end of input
};

// The keyboard of a session: one for the whole session, handed to whatever reads keys.
class Keyboard {
public:
    // Waits for the next key. Standard output is flushed first. On a terminal the terminal is
    // in raw mode while this waits. Returns KeyCode::Resize only when `report_resize` is true.
    Key read(bool report_resize = false);
    // Puts bytes back ahead of the input (typed-ahead bytes read while waiting for a reply).
    void unread(std::string_view bytes);
    // True when keys are waiting: read but not yet taken, or ready to read.
    bool has_input();
    // Bytes or keys read already and not yet taken; asks the system nothing.
    bool has_buffered_input() const;
    // The text of the paste that KeyCode::Paste reported, exactly as the terminal sent it.
    // False (and no text) when it was longer than kPasteMax: it was dropped as it arrived.
    bool take_paste(std::string& text);
    TextLine read_text_line(std::string& line);

private:
    enum class Wait { kData, kTimeout, kResize, kEof };
    Wait fill(int timeout_ms, bool report_resize);
    bool take_pasted_bytes(bool more_may_follow);
    bool decode_one(bool more_may_follow);
    Key next_key(bool report_resize);

    std::string bytes_;  // read; decoded up to done_ (a long paste is not shifted per key)
    std::size_t done_ = 0;
    std::deque<Key> keys_;         // decoded but not yet delivered
    bool eof_ = false;             // end of input seen: every later read says so too
    int tty_ = -1;                 // standard input is a terminal (1) or not (0); -1 until asked
    bool last_cr_ = false;         // input that is not a terminal: CR LF is one Enter
    std::size_t typed_ahead_ = 0;  // bytes still to read that were typed in the terminal's own mode
    SequenceRest rest_ = SequenceRest::kNone;  // dropping the rest of an unfinished sequence
    bool in_paste_ = false;                    // between the terminal's paste marks: the bytes are text
    std::string_view paste_end_ = kPasteEnd;   // the mark that ends it, in its start mark's form
    std::string paste_;                        // the paste so far
    bool paste_overflow_ = false;
};
