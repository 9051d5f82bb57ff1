#include "complete/popup.h"

#include <algorithm>

#include "base/globals.h"
#include "base/unicode.h"
#include "base/util.h"
#include "complete/token.h"
#include "editor/chooser.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/window.h"

namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The popup's own keys, on top of the list's (kListKeys); a text key searches.
enum class PopupAction {
    shorten_search,  // one character off the search, never into the typed name
    extend_search,   // the search grows along the selection
};
constexpr Binding<PopupAction> kPopupKeys[] = {
    {named(KeyCode::Backspace), PopupAction::shorten_search},
    {named(KeyCode::Tab), PopupAction::extend_search},
};

// The popup's search: the selected candidate's first `match` bytes, never fewer than its match of
// the typed name part. A candidate fits the search when it begins as those bytes do, letters
// folded (unicode::fold); a fold may be longer or shorter than its text, so each candidate's
// match is measured on its own bytes.
struct Search {
    std::string typed;  // the typed name part, folded
    std::size_t match = 0;

    // Where the typed part ends in `c`, one of the candidates (each begins with it).
    std::size_t start(const std::string& c) const {
        const std::size_t n = unicode::folded_prefix(c, typed);
        return n == unicode::kNoMatch ? 0 : n;
    }
};

// The cursor stands on the last matched character of the selected row: the column after the
// characters before it, plus one (ListWindow::place_cursor's convention); 0 hides it.
int cursor_column(const std::string& selected, std::size_t match, const unicode::WidthOverrides* widths) {
    if (match == 0) return 0;
    std::size_t last = std::min(match, selected.size());
    if (last == 0) return 0;
    last = unicode::prev_boundary(selected, last);
    return wm_text_width(std::string_view(selected).substr(0, last), widths) + 1;
}

}  // namespace

int popup_window(Keyboard& keyboard, AlternateScreen& alternate, const std::vector<std::string>& candidates,
                 std::string_view typed, TerminalWidths* widths) {
    // No window without cursor addressing: the candidates as a numbered list.
    if (!screen_addressable()) return choose_by_number(keyboard, candidates, ListStart::first);
    const int count = static_cast<int>(candidates.size());
    if (count < 1) return -1;
    Search search;
    search.typed = unicode::fold(typed);
    search.match = search.start(candidates.front()) + common_beginning(candidates, typed).size();

    ListWindow lw(keyboard, alternate, candidates, 2, widths);
    if (!lw.open(ListStart::first)) return -1;
    auto sel = [&]() -> const std::string& {
        return candidates[static_cast<std::size_t>(lw.nav.selected())];
    };
    const unicode::WidthOverrides* overrides = widths ? widths->overrides() : nullptr;
    auto place = [&] { lw.place_cursor(cursor_column(sel(), search.match, overrides)); };
    place();

    using Answer = ListWindow::Answer;
    // A navigation key that moved the selection ends the search.
    auto moved = [&] {
        search.match = search.start(sel());
        place();
    };
    return lw.run(moved, [&](const Key& key) {
        if (const std::optional<PopupAction> action = bound(kPopupKeys, key)) {
            switch (*action) {
            case PopupAction::shorten_search: {
                const std::string& c = sel();
                const std::size_t floor = search.start(c);
                if (search.match > floor) {
                    std::size_t m = search.match - 1;
                    while (m > floor && continuation_byte(c[m])) --m;
                    search.match = m;
                    place();
                }
                break;
            }
            case PopupAction::extend_search: {
                const std::string more = popup_tab_extension(
                    candidates, static_cast<std::size_t>(lw.nav.selected()), search.match);
                if (!more.empty()) {
                    search.match += more.size();
                    place();
                }
                break;
            }
            }
            return Answer::keep_going;
        }
        if (is_text(key)) {
            // Incremental search: the next candidate, from the selection on, with the longer
            // beginning; nothing changes when none has it.
            std::string wanted = unicode::fold(std::string_view(sel()).substr(0, search.match));
            unicode::fold_append(wanted, key_text(key));
            const int from = lw.nav.selected();
            for (int k = 0; k < count; ++k) {
                const int i = (from + k) % count;
                const std::size_t n = unicode::folded_prefix(candidates[static_cast<std::size_t>(i)], wanted);
                if (n == unicode::kNoMatch) continue;
                search.match = n;
                lw.show(lw.nav.jump(i));
                place();
                break;
            }
        }
        return Answer::keep_going;
    });
}
