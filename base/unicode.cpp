#include "base/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/unicode_tables.h"

namespace unicode {

namespace {

using tables::Range;

constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
constexpr char32_t kZwj = 0x200D;
constexpr char32_t kVs15 = 0xFE0E;                                     // text presentation
constexpr char32_t kVs16 = 0xFE0F;                                     // emoji presentation
constexpr char32_t kModifierFirst = 0x1F3FB, kModifierLast = 0x1F3FF;  // skin tones

// Blocks that wide-character tables disagree on, though neither ambiguous nor new: the
// detail of their width class. U+4DC0..U+4DFF is narrow by East Asian Width and wide in the
// C library's table, which several terminals use.
struct Disputed {
    char32_t lo, hi;
    std::uint8_t detail;
};
constexpr Disputed kDisputed[] = {
    {0x4DC0, 0x4DFF, 1},  // Yijing hexagram symbols
};

template <std::size_t N>
const Range* find_range(char32_t c, const Range (&t)[N]) {
    const Range* end = t + N;
    const Range* r = std::upper_bound(t, end, c, [](char32_t v, const Range& x) { return v < x.lo; });
    return r != t && c <= (r - 1)->hi ? r - 1 : nullptr;
}

bool is_c0_or_del(char32_t c) { return c < 0x20 || c == 0x7F; }
bool is_c1(char32_t c) { return c >= 0x80 && c < 0xA0; }
// Breaks on both sides regardless of Unicode's rules: each such unit is shown on its own.
bool stands_alone(const CodePoint& cp) { return !cp.valid || is_c0_or_del(cp.value) || is_c1(cp.value); }

bool is_pictograph(char32_t c) {
    const int b = utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->boundclass;
    return b == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC || b == UTF8PROC_BOUNDCLASS_E_ZWG ||
           b == UTF8PROC_BOUNDCLASS_E_BASE || b == UTF8PROC_BOUNDCLASS_E_BASE_GAZ ||
           b == UTF8PROC_BOUNDCLASS_GLUE_AFTER_ZWJ;
}
bool is_regional(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool is_modifier(char32_t c) { return c >= kModifierFirst && c <= kModifierLast; }
// Bases that U+FE0F turns into a two-column emoji: pictographs and the keycap bases.
bool takes_emoji_presentation(char32_t c) {
    return is_pictograph(c) || c == '#' || c == '*' || (c >= '0' && c <= '9');
}
utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }
bool is_mark(char32_t c) {
    const auto k = category(c);
    return k == UTF8PROC_CATEGORY_MN || k == UTF8PROC_CATEGORY_MC || k == UTF8PROC_CATEGORY_ME;
}
int table_width(char32_t c) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)); }

// The end of the cluster that starts at byte i, walking code points with Unicode's extended
// grapheme cluster rules; `each` sees every code point of the cluster.
template <typename F>
std::size_t scan(std::string_view s, std::size_t i, F&& each) {
    const CodePoint first = decode(s, i);
    each(first);
    std::size_t j = i + static_cast<std::size_t>(first.length);
    if (stands_alone(first)) return j;
    utf8proc_int32_t state = 0;
    char32_t prev = first.value;
    while (j < s.size()) {
        const CodePoint cp = decode(s, j);
        if (stands_alone(cp) ||
            utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                             static_cast<utf8proc_int32_t>(cp.value), &state))
            break;
        each(cp);
        prev = cp.value;
        j += static_cast<std::size_t>(cp.length);
    }
    return j;
}

std::size_t cluster_end(std::string_view s, std::size_t i) {
    return scan(s, i, [](const CodePoint&) {});
}

// A boundary at or before i from which walking forward finds i's cluster: between two ASCII
// bytes there is always a boundary (no ASCII character extends or prepends to another here).
std::size_t safe_start(std::string_view s, std::size_t i) {
    for (std::size_t j = std::min(i, s.size() - 1); j > 0; --j) {
        if (static_cast<unsigned char>(s[j - 1]) < 0x80 && static_cast<unsigned char>(s[j]) < 0x80) return j;
    }
    return 0;
}

WidthClass class_of_base(char32_t base, int width) {
    if (find_range(base, tables::kAmbiguous)) return {WidthKind::kAmbiguous, 0};
    for (const Disputed& d : kDisputed) {
        if (base >= d.lo && base <= d.hi) return {WidthKind::kDisputed, d.detail};
    }
    if (const Range* r = find_range(base, tables::kRecent))
        return {width == 2 ? WidthKind::kRecentWide : WidthKind::kRecentNarrow, r->value};
    return {};
}

bool printable_ascii_alone(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    return b >= 0x20 && b < 0x7F && (i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80);
}

// A measured width is used when it is one a cluster can take: a terminal that does not join a
// sequence draws its parts side by side (a family of four as eight columns).
constexpr int kMaxMeasuredWidth = 8;

// Case folding: each code point folds to at most this many (U+1F82 to four).
constexpr int kFoldCodePoints = 4;
constexpr utf8proc_option_t kFoldOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_DECOMPOSE);

inline bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }
inline char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The fold of the code point (or the byte that is not UTF-8) at byte i of a text.
struct Piece {
    char bytes[kFoldCodePoints * 4];
    std::uint8_t size = 0;    // bytes of the fold
    std::uint8_t length = 1;  // bytes of the text it folds
    std::string_view view() const { return {bytes, size}; }
};

Piece fold_piece(std::string_view s, std::size_t i) {
    Piece p;
    if (is_ascii(s[i])) {
        p.bytes[0] = lower_ascii(s[i]);
        p.size = 1;
        return p;
    }
    const CodePoint cp = decode(s, i);
    p.length = static_cast<std::uint8_t>(cp.length);
    utf8proc_int32_t out[kFoldCodePoints];
    int boundclass = 0;
    const utf8proc_ssize_t n = cp.valid
                                   ? utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp.value), out,
                                                             kFoldCodePoints, kFoldOptions, &boundclass)
                                   : -1;
    if (n < 1 || n > kFoldCodePoints) {
        // Not UTF-8 (or, should a later table fold to more, a code point left as it is): itself.
        p.size = p.length;
        std::copy_n(s.data() + i, p.length, p.bytes);
        return p;
    }
    for (utf8proc_ssize_t k = 0; k < n; ++k)
        p.size = static_cast<std::uint8_t>(
            p.size + utf8proc_encode_char(out[k], reinterpret_cast<utf8proc_uint8_t*>(p.bytes + p.size)));
    return p;
}

// Walks the folds of two texts side by side while they agree, calling at(bytes of a, bytes of b)
// wherever a code point of each ends at the same place of the two folds (0, 0 first).
template <typename F>
void each_common_beginning(std::string_view a, std::string_view b, F&& at) {
    at(std::size_t{0}, std::size_t{0});
    std::size_t ia = 0, ib = 0;
    Piece pa, pb;
    std::size_t ua = 0, ub = 0;  // bytes of pa, pb already compared
    bool in_a = false, in_b = false;
    for (;;) {
        if (!in_a && !in_b && ia < a.size() && ib < b.size() && is_ascii(a[ia]) && is_ascii(b[ib])) {
            if (lower_ascii(a[ia]) != lower_ascii(b[ib])) return;
            at(++ia, ++ib);
            continue;
        }
        if (!in_a) {
            if (ia == a.size()) return;
            pa = fold_piece(a, ia);
            ia += pa.length;
            ua = 0;
            in_a = true;
        }
        if (!in_b) {
            if (ib == b.size()) return;
            pb = fold_piece(b, ib);
            ib += pb.length;
            ub = 0;
            in_b = true;
        }
        const std::size_t n = std::min<std::size_t>(pa.size - ua, pb.size - ub);
        if (std::memcmp(pa.bytes + ua, pb.bytes + ub, n) != 0) return;
        ua += n;
        ub += n;
        in_a = ua < pa.size;
        in_b = ub < pb.size;
        if (!in_a && !in_b) at(ia, ib);
    }
}

// Steps along a text and its fold together, to tell whether an offset of the fold is where one
// of the text's code points ends. Offsets must be asked in ascending order.
class FoldWalker {
public:
    explicit FoldWalker(std::string_view text) : text_(text) {}
    bool at_boundary(std::size_t folded_offset) {
        while (folded_ < folded_offset && i_ < text_.size()) {
            if (is_ascii(text_[i_])) {
                ++i_;
                ++folded_;
                continue;
            }
            const Piece p = fold_piece(text_, i_);
            i_ += p.length;
            folded_ += p.size;
        }
        return folded_ == folded_offset;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
    std::size_t folded_ = 0;
};
}  // namespace

CodePoint decode(std::string_view s, std::size_t i) {
    if (i >= s.size()) return {};
    const unsigned char b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1, true};
    int n;
    char32_t v, min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        v = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        v = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        v = b0 & 0x07;
        min = 0x10000;
    } else
        return {};
    if (i + static_cast<std::size_t>(n) > s.size()) return {};
    for (int k = 1; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return {};
        v = (v << 6) | (b & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {};
    return {v, n, true};
}

Cluster cluster_at(std::string_view s, std::size_t i, const WidthOverrides* overrides) {
    Cluster c;
    c.begin = i;
    if (i >= s.size()) {
        c.end = s.size();
        c.width = 0;
        return c;
    }
    // Printable ASCII followed by ASCII is a cluster of its own, one column wide: most text,
    // so it skips the tables.
    if (printable_ascii_alone(s, i)) {
        c.end = i + 1;
        c.shown.assign(1, s[i]);
        return c;
    }
    char32_t base = 0;
    bool valid = true, zwj = false, vs15 = false, vs16 = false, modifier = false;
    int count = 0, pictographs = 0, regionals = 0, parts = 0;
    c.end = scan(s, i, [&](const CodePoint& cp) {
        if (cp.valid) parts += std::max(table_width(cp.value), 0);
        if (count++ == 0) {
            base = cp.value;
            valid = cp.valid;
        }
        zwj |= cp.value == kZwj;
        vs15 |= cp.value == kVs15;
        vs16 |= cp.value == kVs16;
        modifier |= count > 1 && is_modifier(cp.value);
        pictographs += is_pictograph(cp.value);
        regionals += is_regional(cp.value);
    });

    if (valid && is_c0_or_del(base)) {
        c.shown = {'^', static_cast<char>(base ^ 0x40)};
        c.width = 2;
        return c;
    }
    const int base_width = valid ? table_width(base) : 0;
    if (!valid || is_c1(base) || (base_width == 0 && !is_mark(base))) {
        // Not UTF-8, a C1 control, or a format character that would take no column (bidi
        // controls among them): a visible stand-in, so the cursor never stands on nothing.
        c.shown = kReplacementBytes;
        c.cls = class_of_base(kReplacement, 1);
    } else if (base_width == 0) {
        // Marks with nothing to combine with here would join whatever the screen shows
        // before them: they get a blank of their own.
        c.shown = " ";
        c.shown.append(s.substr(i, c.end - i));
    } else {
        c.shown.assign(s.substr(i, c.end - i));
        // A joiner at the end joins nothing yet and shows nothing; written, it would make the
        // terminal join whatever comes next to this cluster, wherever the cursor then stands.
        constexpr std::string_view kZwjBytes = "\xE2\x80\x8D";
        while (c.shown.size() > kZwjBytes.size() &&
               std::string_view(c.shown).substr(c.shown.size() - kZwjBytes.size()) == kZwjBytes)
            c.shown.resize(c.shown.size() - kZwjBytes.size());
        c.width = base_width;
        const bool presented = vs16 && base_width == 1 && takes_emoji_presentation(base);
        if (regionals == 2 || presented) c.width = 2;

        if (zwj && pictographs >= 2)
            c.cls = {WidthKind::kEmojiZwj, 0};
        else if (is_modifier(base))
            c.cls = {WidthKind::kLoneModifier, 0};
        else if (modifier)
            c.cls = {WidthKind::kEmojiModifier, 0};
        else if (presented)
            c.cls = {WidthKind::kEmojiPresentation, 0};
        else if (vs15 && base_width == 2)
            c.cls = {WidthKind::kTextPresentation, 0};
        else if (regionals == 2)
            c.cls = {WidthKind::kFlag, 0};
        else if (is_regional(base))
            c.cls = {WidthKind::kLoneRegional, 0};
        else
            c.cls = class_of_base(base, c.width);
    }
    if (overrides && c.cls.kind != WidthKind::kTable) {
        const auto it = overrides->find(c.cls);
        if (it != overrides->end() && it->second >= 1 && it->second <= kMaxMeasuredWidth) {
            // A terminal that does not join a sequence draws its parts side by side: what the
            // sample says for a sequence of another length is that it is not joined.
            const bool sequence =
                c.cls.kind == WidthKind::kEmojiZwj || c.cls.kind == WidthKind::kEmojiModifier;
            c.width = sequence && it->second > c.width ? std::max(parts, c.width) : it->second;
        }
    }
    return c;
}

std::vector<Cluster> clusters(std::string_view s, const WidthOverrides* overrides) {
    std::vector<Cluster> out;
    for (std::size_t i = 0; i < s.size();) {
        out.push_back(cluster_at(s, i, overrides));
        i = out.back().end;
    }
    return out;
}

std::size_t floor_boundary(std::string_view s, std::size_t i) {
    if (i >= s.size()) return s.size();
    std::size_t p = safe_start(s, i);
    for (;;) {
        const std::size_t e = cluster_end(s, p);
        if (e > i) return p;
        p = e;
    }
}

std::size_t next_boundary(std::string_view s, std::size_t i) {
    if (i >= s.size()) return s.size();
    return cluster_end(s, floor_boundary(s, i));
}

std::size_t prev_boundary(std::string_view s, std::size_t i) {
    if (i == 0 || s.empty()) return 0;
    return floor_boundary(s, std::min(i, s.size()) - 1);
}

int text_width(std::string_view s, const WidthOverrides* overrides) {
    int n = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (printable_ascii_alone(s, i)) {
            ++n;
            ++i;
            continue;
        }
        const Cluster c = cluster_at(s, i, overrides);
        n += c.width;
        i = c.end;
    }
    return n;
}

bool is_word_code_point(char32_t c) {
    switch (category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
    }
}

bool is_word_cluster(std::string_view s, std::size_t i) {
    const CodePoint cp = decode(s, i);
    return cp.valid && is_word_code_point(cp.value);
}

std::vector<Cluster> needs_measurement(std::string_view s, const WidthOverrides& overrides) {
    std::vector<Cluster> out;
    for (std::size_t i = 0; i < s.size();) {
        Cluster c = cluster_at(s, i);
        i = c.end;
        if (c.cls.kind == WidthKind::kTable || overrides.count(c.cls)) continue;
        if (std::none_of(out.begin(), out.end(), [&](const Cluster& o) { return o.cls == c.cls; }))
            out.push_back(std::move(c));
    }
    return out;
}

void fold_append(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && is_ascii(text[j])) ++j;
        if (j > i) {
            const std::size_t at = out.size();
            out.resize(at + (j - i));
            std::transform(text.begin() + static_cast<std::ptrdiff_t>(i),
                           text.begin() + static_cast<std::ptrdiff_t>(j),
                           out.begin() + static_cast<std::ptrdiff_t>(at), lower_ascii);
            i = j;
            continue;
        }
        const Piece p = fold_piece(text, i);
        out.append(p.bytes, p.size);
        i += p.length;
    }
}

std::string fold(std::string_view text) {
    std::string out;
    fold_append(out, text);
    return out;
}

std::size_t folded_prefix(std::string_view text, std::string_view folded) {
    // ASCII on both sides, the common case, byte for byte.
    const std::size_t ascii_end = std::min(text.size(), folded.size());
    std::size_t i = 0;
    for (; i < ascii_end && is_ascii(text[i]) && is_ascii(folded[i]); ++i)
        if (lower_ascii(text[i]) != folded[i]) return kNoMatch;
    std::size_t j = i;
    while (j < folded.size()) {
        if (i >= text.size()) return kNoMatch;
        if (is_ascii(text[i])) {
            if (lower_ascii(text[i]) != folded[j]) return kNoMatch;
            ++i;
            ++j;
            continue;
        }
        const Piece p = fold_piece(text, i);
        if (p.size > folded.size() - j || folded.compare(j, p.size, p.view()) != 0) return kNoMatch;
        i += p.length;
        j += p.size;
    }
    return i;
}

bool starts_folded(std::string_view text, std::string_view prefix) {
    return folded_prefix(text, fold(prefix)) != kNoMatch;
}

bool fold_begins_with(std::string_view text, std::string_view folded) {
    std::size_t i = 0, j = 0;
    while (j < folded.size()) {
        if (i >= text.size()) return false;
        if (is_ascii(text[i])) {
            if (lower_ascii(text[i]) != folded[j]) return false;
            ++i;
            ++j;
            continue;
        }
        const Piece p = fold_piece(text, i);
        const std::size_t n = std::min<std::size_t>(p.size, folded.size() - j);
        if (folded.compare(j, n, p.view().substr(0, n)) != 0) return false;
        i += p.length;
        j += n;
    }
    return true;
}

bool folded_contains(std::string_view text, std::string_view text_fold, std::string_view folded) {
    if (folded.empty()) return true;
    FoldWalker starts(text), ends(text);
    for (std::size_t from = 0;;) {
        const std::size_t hit = text_fold.find(folded, from);
        if (hit == std::string_view::npos) return false;
        if (starts.at_boundary(hit) && ends.at_boundary(hit + folded.size())) return true;
        from = hit + 1;
    }
}

std::vector<std::size_t> common_folded_beginnings(std::string_view a, std::string_view b) {
    std::vector<std::size_t> out;
    common_folded_beginnings(a, b, out);
    return out;
}

void common_folded_beginnings(std::string_view a, std::string_view b, std::vector<std::size_t>& out) {
    out.clear();
    each_common_beginning(a, b, [&](std::size_t n, std::size_t) { out.push_back(n); });
}

CommonBeginning common_folded_beginning(std::string_view a, std::string_view b) {
    CommonBeginning longest;
    each_common_beginning(a, b, [&](std::size_t na, std::size_t nb) { longest = {na, nb}; });
    return longest;
}

std::size_t fold_head(std::string_view text, char* out, std::size_t n) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < text.size() && w < n;) {
        if (is_ascii(text[i])) {
            out[w++] = lower_ascii(text[i++]);
            continue;
        }
        const Piece p = fold_piece(text, i);
        const std::size_t k = std::min<std::size_t>(p.size, n - w);
        std::copy_n(p.bytes, k, out + w);
        w += k;
        i += p.length;
    }
    return w;
}

int fold_compare_from(std::string_view a, std::string_view b, std::size_t i) {
    // Bytes before i are ASCII on both sides and fold alike: the walk goes on from there.
    std::size_t ia = i, ib = i;
    Piece pa, pb;
    std::size_t ua = 0, ub = 0;
    bool in_a = false, in_b = false;
    for (;;) {
        if (!in_a && !in_b && ia < a.size() && ib < b.size() && is_ascii(a[ia]) && is_ascii(b[ib])) {
            const int d = static_cast<unsigned char>(lower_ascii(a[ia])) -
                          static_cast<unsigned char>(lower_ascii(b[ib]));
            if (d != 0) return d;
            ++ia;
            ++ib;
            continue;
        }
        if (!in_a && ia < a.size()) {
            pa = fold_piece(a, ia);
            ia += pa.length;
            ua = 0;
            in_a = true;
        }
        if (!in_b && ib < b.size()) {
            pb = fold_piece(b, ib);
            ib += pb.length;
            ub = 0;
            in_b = true;
        }
        if (!in_a || !in_b) return in_a ? 1 : (in_b ? -1 : 0);
        const std::size_t n = std::min<std::size_t>(pa.size - ua, pb.size - ub);
        if (const int d = std::memcmp(pa.bytes + ua, pb.bytes + ub, n); d != 0) return d;
        ua += n;
        ub += n;
        in_a = ua < pa.size;
        in_b = ub < pb.size;
    }
}

}  // namespace unicode
