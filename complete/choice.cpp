#include "complete/choice.h"

#include "base/util.h"

namespace {

unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void CandidateSummary::add(std::string_view name, CandidateKind kind) {
    if (count_++ == 0) {
        first_ = name;
        first_kind_ = kind;
        shared_ = name.size();
        return;
    }
    std::size_t k = 0;
    const std::size_t limit = std::min(shared_, name.size());
    while (k < limit && fold(name[k]) == fold(first_[k])) ++k;
    shared_ = k;
    // The first in a stable sort: the smallest, the earliest of equals.
    if (!first_taken_ && fold_compare(name, first_) < 0) {
        first_ = name;
        first_kind_ = kind;
    }
}

std::string_view CandidateSummary::shared() const {
    std::size_t n = std::max(shared_, std::min(typed_.size(), first_.size()));
    // Names that part inside a character share only the characters before it.
    while (n > typed_.size() && n < first_.size() && continuation_byte(first_[n])) --n;
    return std::string_view(first_).substr(0, n);
}

Choice choose(std::size_t count, bool shares_more, CompletionMode mode, bool second_tab) {
    if (count == 0) return {};
    if (count == 1) return {ChoiceKind::whole};
    switch (mode) {
    case CompletionMode::cycle: return {ChoiceKind::cycle};
    case CompletionMode::popup: return {ChoiceKind::popup};
    case CompletionMode::plain: break;
    }
    if (shares_more) return {ChoiceKind::shared};
    return {second_tab ? ChoiceKind::list : ChoiceKind::nothing, true};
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
    const std::string_view prefix = summary.shared();
    if (w.var != VarForm::none)
        return insert_limited(std::string_view(w.head).substr(0, w.var_from), prefix, w.rest, false);
    const Partial p = partial_text(w, prefix);
    return insert_limited(std::string_view(w.head).substr(0, p.keep), p.text, w.rest, false);
}

Inserted place_nothing(const CompletionWord& w) {
    Inserted r;
    r.line = w.head + w.rest;
    r.cursor = static_cast<int>(w.head.size());
    return r;
}
