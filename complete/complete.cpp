// The completion engine: asks the sources that apply to the word, in order, and turns what
// they gave into the reply the chosen action needs.
#include "complete/complete.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "base/util.h"
#include "complete/choice.h"
#include "complete/popup.h"
#include "complete/sources.h"
#include "complete/token.h"

namespace {

struct OutOfMemory {};

[[noreturn]] void out_of_memory(int which) {
    err_printf("malloc fail %d\n", which);
    throw OutOfMemory{};
}

// Looks names up without making a string of each.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The candidates a Tab found. The summary is always kept; the names themselves only when the
// choice may need them all (every mode but the plain one's first Tab).
class Gathered : public CandidateSink {
public:
    Gathered(std::string_view typed, bool keep) : summary(typed), keep_(keep) {}

    // The next source's candidates follow. `remember`: later sources may give the same names,
    // which are then dropped.
    void begin_source(CandidateKind kind, bool remember) {
        kind_ = kind;
        remember_ = remember;
        run_start_ = names.size();
        summary.begin_source();
    }
    // The source is done: its candidates in strsort's order.
    void end_source() {
        std::vector<std::string> run(
            std::make_move_iterator(names.begin() + static_cast<std::ptrdiff_t>(run_start_)),
            std::make_move_iterator(names.end()));
        names.resize(run_start_);
        strsort(run);
        names.insert(names.end(), std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
    }

    void add(std::string_view name) override {
        if (!taken_.empty() && taken_.find(name) != taken_.end()) return;
        if (remember_) taken_.emplace(name);
        summary.add(name, kind_);
        if (keep_) {
            names.emplace_back(name);
            kinds.push_back(kind_);
        }
    }

    CandidateSummary summary;
    std::vector<std::string> names;
    std::vector<CandidateKind> kinds;

private:
    bool keep_;
    CandidateKind kind_ = CandidateKind::file;
    bool remember_ = false;
    std::size_t run_start_ = 0;
    std::unordered_set<std::string, NameHash, std::equal_to<>> taken_;
};

PlacedLine placed(const Inserted& r) { return {r.line, r.cursor}; }

}  // namespace

CompletionReply Completer::reply_for(const std::string& line, int cursor, bool list_now) {
    cursor = std::clamp(cursor, 0, static_cast<int>(line.size()));
    const CompletionWord w = split_word(drives_, line, cursor);
    CompletionReply reply;
    reply.now = placed(place_nothing(w));
    ambiguous_ = false;
    if (w.skip) return reply;

    const bool plain = mode_ == CompletionMode::plain;
    SourceContext context{drives_, cache_, commands_, programs_, BlankRule::any};
    // A double quote opened in the name part asks the plain mode for the names with a blank;
    // everywhere else every name is offered, quoted as it needs.
    if (plain && w.end_quote == Quote::dbl && w.quote_in_name) context.blanks = BlankRule::with;

    // The plain mode's first Tab needs only the summary: a huge directory's names are not kept.
    Gathered found(typed_part(w), !plain || list_now);
    std::vector<const Source*> sources;
    for (const Source* s : completion_sources())
        if (s->applies(w)) sources.push_back(s);
    try {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            found.begin_source(sources[i]->kind, i + 1 < sources.size());
            sources[i]->gather(w, context, found);
            found.end_source();
        }
    } catch (const std::bad_alloc&) {
        out_of_memory(plain ? (w.open_quote ? 1 : 2) : 3);
    }

    const CandidateSummary& summary = found.summary;
    const Choice choice = choose(summary.count(), summary.shares_more(), mode_, list_now);
    ambiguous_ = choice.ambiguous;
    reply.bell = choice.bell;
    switch (choice.kind) {
    case ChoiceKind::nothing: break;
    case ChoiceKind::whole: reply.now = placed(place_whole(w, summary.first(), summary.first_kind())); break;
    case ChoiceKind::shared: reply.now = placed(place_shared(w, summary)); break;
    case ChoiceKind::list:
    case ChoiceKind::cycle:
    case ChoiceKind::popup: {
        reply.show = choice.kind == ChoiceKind::list    ? CompletionReply::Show::listing
                     : choice.kind == ChoiceKind::cycle ? CompletionReply::Show::cycle
                                                        : CompletionReply::Show::popup;
        auto names = std::make_shared<const std::vector<std::string>>(std::move(found.names));
        reply.names = names;
        if (choice.kind == ChoiceKind::list) break;
        reply.place = [w, names, kinds = std::move(found.kinds)](std::size_t i) {
            return placed(place_whole(w, (*names)[i], kinds[i]));
        };
        if (choice.kind == ChoiceKind::popup) {
            reply.pick = [names, typed = std::string(typed_part(w))](
                             Keyboard& keyboard, AlternateScreen& alternate, TerminalWidths* widths) {
                return popup_window(keyboard, alternate, *names, typed, widths);
            };
        }
        break;
    }
    }
    return reply;
}

CompletionReply Completer::complete_word(std::string line, int cursor, bool tab_again) {
    // A Tab right after one that left the word ambiguous, on the line that one left, lists.
    const bool list_now = tab_again && ambiguous_ && line == last_line_ && cursor == last_cursor_;
    CompletionReply reply;
    try {
        reply = reply_for(line, cursor, list_now);
    } catch (const OutOfMemory&) {
        reply = CompletionReply{};
        reply.now = {std::move(line), cursor};
        reply.out_of_memory = true;
        ambiguous_ = false;
    }
    last_line_ = reply.now.line;
    last_cursor_ = reply.now.cursor;
    return reply;
}
