// What a Tab does with the candidates the sources gave: pure functions of the candidates, the
// mode and the Tab before. One candidate goes in whole; several, by the mode: the plain mode
// puts in what they share and lists them on a Tab right after one that left the word
// ambiguous, the cycling mode shows them one at a time in the line, the popup mode in a list
// window. Nothing here reads a directory or touches the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "complete/sources.h"
#include "complete/token.h"

// Plain; -t cycles through the matches in the line; -w offers them in a popup list.
enum class CompletionMode { plain, cycle, popup };

// What the choice needs to know of the candidates, taken one at a time, so that the plain mode
// never has to keep a huge directory's names: how many, the first, and what they share.
//
// Matching ignores letter case, but what completion puts in the line for several candidates is
// text that every one of them has exactly, case included: names that differ only in case (one
// of them another user's) are ambiguous, never completed to one of them.
class CandidateSummary {
public:
    explicit CandidateSummary(std::string_view typed) : typed_(typed), typed_folded_(unicode::fold(typed)) {}

    // A source's candidates begin: the first candidate is the first source's smallest (as
    // strsort orders them), since that source's candidates are offered first.
    void begin_source() { first_taken_ = count_ > 0; }
    void add(std::string_view name, CandidateKind kind);

    std::size_t count() const { return count_; }
    const std::string& first() const { return first_; }
    CandidateKind first_kind() const { return first_kind_; }
    // The text after the typed part that every candidate has after its own match, exactly, case
    // included, never ending inside a character. Each match is measured on the candidate's own
    // bytes: a fold may be longer or shorter than the text it folds.
    std::string_view continuation() const;
    bool shares_more() const { return !continuation().empty(); }
    // What stands for the typed part: the candidates' own text when every one has it exactly,
    // else the typed part as typed.
    std::string_view typed_text() const;

private:
    std::string typed_;
    std::string typed_folded_;
    std::size_t count_ = 0;
    bool first_taken_ = false;  // the first candidate is settled
    std::string first_;
    CandidateKind first_kind_ = CandidateKind::file;
    std::size_t first_match_ = 0;  // bytes of first_ the typed part matched
    std::size_t shared_ = 0;       // bytes of first_ every candidate has exactly from its start
    std::size_t continued_ = 0;    // bytes of first_ after its match every candidate has after its own
};

enum class ChoiceKind : std::uint8_t {
    nothing,  // the line stays (as the word split left it)
    whole,    // the only candidate goes in
    shared,   // what every candidate shares goes in
    list,     // the candidates are listed below the line
    cycle,    // each Tab shows the next candidate in the line
    popup,    // the candidates are offered in a list window
};

struct Choice {
    ChoiceKind kind = ChoiceKind::nothing;
    bool bell = false;       // the word is left ambiguous
    bool ambiguous = false;  // several candidates remain: a Tab right after this one lists them
};

// `count` candidates, `shares_more` when they all have more than was typed, `second_tab` when the
// Tab before this one, on the same line, left the word ambiguous.
Choice choose(std::size_t count, bool shares_more, CompletionMode mode, bool second_tab);

// The line with candidate `name` of `kind` in place of the word's typed part: quoted for sh, a
// directory's closing quote before its "/", a blank after anything but a directory.
Inserted place_whole(const CompletionWord& w, std::string_view name, CandidateKind kind);
// The line with what every candidate shares in place of the word's typed part.
Inserted place_shared(const CompletionWord& w, const CandidateSummary& summary);
// The line as the word split left it, the cursor at the word's end.
Inserted place_nothing(const CompletionWord& w);
