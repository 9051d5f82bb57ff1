// One model of UTF-8 text on a terminal: code points, grapheme clusters (the unit of editing,
// echo and popups), how each cluster is shown and how many columns it takes. Built on
// libutf8proc's Unicode tables and grapheme breaking, so every layer agrees on one answer.
//
// Every byte of a text belongs to exactly one cluster, and a cluster's shown form never
// contains a control character: a C0 control or DEL is shown as ^X (two columns), a C1
// control, a byte that is not UTF-8 and an invisible format character as U+FFFD.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// One code point at byte i: its value and length in bytes. A byte that does not start a
// well-formed sequence (stray continuation, overlong form, surrogate, cut-off sequence) is a
// unit of its own: length 1, valid false, value U+FFFD.
struct CodePoint {
    char32_t value = kReplacement;
    int length = 1;
    bool valid = false;
};
CodePoint decode(std::string_view s, std::size_t i);

// Where terminals may draw a cluster at another width than the table says. Clusters of one
// class are drawn alike by a given terminal, so one measurement serves the whole class.
enum class WidthKind : std::uint8_t {
    kTable,              // every terminal agrees with the table
    kEmojiZwj,           // pictographs joined by U+200D
    kEmojiModifier,      // a base with a skin-tone modifier
    kLoneModifier,       // a skin-tone modifier on its own
    kEmojiPresentation,  // a text-style base made emoji by U+FE0F
    kTextPresentation,   // an emoji-style base made text by U+FE0E
    kFlag,               // a pair of regional indicators
    kLoneRegional,       // a regional indicator on its own
    kAmbiguous,          // East Asian ambiguous: one column, or two in a CJK setting
    kDisputed,           // a block that wide-character tables disagree on (detail: which)
    kRecentNarrow,       // assigned lately, one column (detail: the Unicode version, 130 = 13.0)
    kRecentWide,         // assigned lately, two columns (detail: the version)
};
struct WidthClass {
    WidthKind kind = WidthKind::kTable;
    std::uint8_t detail = 0;
    auto operator<=>(const WidthClass&) const = default;
};

// Widths measured on the terminal in use, per class, for the session. A class without an
// entry takes the table's width. For joined sequences (ZWJ, skin-tone modifiers) a width above
// the table's says the terminal does not join them: every such cluster then takes the columns
// of its parts side by side.
using WidthOverrides = std::map<WidthClass, int>;

// One grapheme cluster of a text: bytes [begin, end), what is written to show it, the
// columns it takes (at least 1) and its width class.
struct Cluster {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string shown;
    int width = 1;
    WidthClass cls;
};

// The cluster that starts at byte i (i must be a cluster boundary; 0 always is). Widths
// come from the overrides where they name the cluster's class.
Cluster cluster_at(std::string_view s, std::size_t i, const WidthOverrides* overrides = nullptr);
// Every cluster of the text, in order.
std::vector<Cluster> clusters(std::string_view s, const WidthOverrides* overrides = nullptr);

// The boundary after (before) byte i: the end of the cluster that holds i, the start of the
// cluster that ends at or holds i-1. Clamped to [0, size]; a cursor at a boundary stays on one.
std::size_t next_boundary(std::string_view s, std::size_t i);
std::size_t prev_boundary(std::string_view s, std::size_t i);
// i itself when it is a boundary, else the start of the cluster that holds it.
std::size_t floor_boundary(std::string_view s, std::size_t i);

int text_width(std::string_view s, const WidthOverrides* overrides = nullptr);

// Letters, digits and (after the first) combining marks of every script: what word moves and
// word deletes step over. The cluster starting at byte i is a word character when its first
// code point is a letter or a number.
bool is_word_code_point(char32_t c);
bool is_word_cluster(std::string_view s, std::size_t i);

// Clusters of the text whose class has no measured width yet, one per class, in order of
// appearance: `shown` is the sample to draw (it is always safe to write to the terminal) and
// `width` the table's width.
std::vector<Cluster> needs_measurement(std::string_view s, const WidthOverrides& overrides);

// Letter case, one folding for every script: Unicode's full case folding, each code point's
// fold followed by its canonical decomposition (libutf8proc's UTF8PROC_CASEFOLD |
// UTF8PROC_DECOMPOSE), code point by code point. "NAÏVE" and "naïve" fold alike whether a name
// holds its letters precomposed (as Linux input methods write them) or decomposed (as macOS
// writes names), "ß", "ẞ" and "SS" all fold to "ss", a final sigma to sigma. Compatibility
// forms stay apart ("x²" is not "x2"), and so do letters that differ by more than case: the
// dotless "ı" is not "i", and "İ" folds to "i" with a combining dot above. Marks are compared in
// the order written (every normalised text has them in one order). A byte that is not UTF-8
// folds to itself; ASCII folds A-Z onto a-z and costs nothing beyond the copy.
void fold_append(std::string& out, std::string_view text);
std::string fold(std::string_view text);

// Matching a text against a fold. A match begins and ends where code points of the text do:
// the typed "s" never stops inside "ß", nor "e" inside a precomposed "é".
inline constexpr std::size_t kNoMatch = std::string_view::npos;
// How many bytes at the start of `text` fold to exactly `folded` (a fold), or kNoMatch.
std::size_t folded_prefix(std::string_view text, std::string_view folded);
// The text begins with what `prefix` folds to, letter case ignored.
bool starts_folded(std::string_view text, std::string_view prefix);
// The fold of `text` begins with `folded`, whether or not one of text's code points ends
// there: every text that matches a longer fold passes.
bool fold_begins_with(std::string_view text, std::string_view folded);
// `folded` occurs in `text`, whose fold is `text_fold`, beginning and ending where code points
// of `text` do.
bool folded_contains(std::string_view text, std::string_view text_fold, std::string_view folded);
// The lengths, in bytes of `a` and ascending from 0, of every beginning of `a` that folds like a
// beginning of `b`.
std::vector<std::size_t> common_folded_beginnings(std::string_view a, std::string_view b);
// The same into `out` (its old content replaced), for a caller that asks for many.
void common_folded_beginnings(std::string_view a, std::string_view b, std::vector<std::size_t>& out);
// The longest of them, with the length of the beginning of `b` that folds like it.
struct CommonBeginning {
    std::size_t a = 0, b = 0;  // bytes of each
};
CommonBeginning common_folded_beginning(std::string_view a, std::string_view b);
// The first `n` bytes of the fold of `text` (fewer when the fold is shorter), written to `out`;
// how many. Only as much of the text is folded as those bytes need.
std::size_t fold_head(std::string_view text, char* out, std::size_t n);
// Texts ordered by their folds, bytes compared unsigned: <0, 0, >0. ASCII is compared here, in
// line, so that a sort of ASCII names costs what a byte comparison does.
int fold_compare_from(std::string_view a, std::string_view b, std::size_t i);  // from byte i on
inline int fold_compare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x | y) >= 0x80) return fold_compare_from(a, b, i);
        const int d =
            static_cast<int>(x - 'A' < 26u ? x + 32 : x) - static_cast<int>(y - 'A' < 26u ? y + 32 : y);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace unicode
