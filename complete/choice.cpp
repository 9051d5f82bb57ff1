#include "complete/choice.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/util.h"

namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many of the first `limit` bytes a and b have alike, exactly.
std::size_t same_bytes(std::string_view a, std::string_view b, std::size_t limit) {
    limit = std::min({limit, a.size(), b.size()});
    std::size_t k = 0;
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

}  // namespace

void CandidateSummary::add(std::string_view name, CandidateKind kind) {
    std::size_t match = unicode::folded_prefix(name, typed_folded_);
    if (match == unicode::kNoMatch) match = 0;  // a source's candidate always matches; never past its end
    if (count_++ == 0) {
        first_ = name;
        first_kind_ = kind;
        first_match_ = match;
        shared_ = name.size();
        continued_ = name.size() - match;
        return;
    }
    shared_ = same_bytes(first_, name, shared_);
    continued_ = same_bytes(std::string_view(first_).substr(first_match_), name.substr(match), continued_);
    // The first in a stable sort: the smallest, the earliest of equals. What the others share
    // with it, they share with the new first too.
    if (!first_taken_ && unicode::fold_compare(name, first_) < 0) {
        first_ = name;
        first_kind_ = kind;
        first_match_ = match;
    }
}

std::string_view CandidateSummary::continuation() const {
    if (count_ == 0) return {};
    const std::string_view after = std::string_view(first_).substr(first_match_);
    std::size_t n = continued_;
    // Names that part inside a character share only the characters before it.
    while (n > 0 && n < after.size() && continuation_byte(after[n])) --n;
    return after.substr(0, n);
}

std::string_view CandidateSummary::typed_text() const {
    if (count_ > 0 && shared_ >= first_match_) return std::string_view(first_).substr(0, first_match_);
    return typed_;
}

Choice choose(std::size_t count, bool shares_more, CompletionMode mode, bool second_tab) {
    if (count == 0) return {};
    if (count == 1) return {ChoiceKind::whole};
    switch (mode) {
    case CompletionMode::cycle: return {ChoiceKind::cycle};
    case CompletionMode::popup: return {ChoiceKind::popup};
    case CompletionMode::plain: break;
    }
    // The Tab right after one that left the word ambiguous lists, whether or not that one put
    // in what the candidates share.
    if (second_tab) return {ChoiceKind::list, false, true};
    return {shares_more ? ChoiceKind::shared : ChoiceKind::nothing, true, true};
}

Inserted place_whole(const CompletionWord& w, std::string_view name, CandidateKind kind) {
    switch (kind) {
    case CandidateKind::variable:
        return insert_limited(std::string_view(w.head).substr(0, w.var_from), variable_insertion(name, w.var),
                              w.rest, false);
    case CandidateKind::command:
    case CandidateKind::file: break;
    }
    const bool relative = kind == CandidateKind::file && w.dir.empty();
    return insert_limited(std::string_view(w.head).substr(0, w.replace_from),
                          insertion_text(name, w.name_quote, relative), w.rest, true);
}

Inserted place_shared(const CompletionWord& w, const CandidateSummary& summary) {
    if (w.var != VarForm::none) {
        // A variable's name is the variable's own, letter case included.
        const std::string name = std::string(summary.typed_text()).append(summary.continuation());
        return insert_limited(std::string_view(w.head).substr(0, w.var_from), name, w.rest, false);
    }
    // The typed name part stays as typed; only what every candidate has after it is added.
    const std::string prefix = w.name + std::string(summary.continuation());
    const Partial p = partial_text(w, prefix);
    return insert_limited(std::string_view(w.head).substr(0, p.keep), p.text, w.rest, false);
}

Inserted place_nothing(const CompletionWord& w) {
    Inserted r;
    r.line = w.head + w.rest;
    r.cursor = static_cast<int>(w.head.size());
    return r;
}
