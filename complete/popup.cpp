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

// The popup's search: the beginning the selection must have, `match` bytes long, never
// shorter than the typed name part.
struct Search {
    std::string text;
    std::size_t match = 0;
    std::size_t start = 0;

    void reset() {
        match = start;
        text.resize(std::min(text.size(), start));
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

int popup_window(Keyboard& keyboard, const std::vector<std::string>& candidates, int start,
                 TerminalWidths* widths) {
    // No window without cursor addressing: the candidates as a numbered list.
    if (!screen_addressable()) return choose_by_number(keyboard, candidates, ListStart::first);
    const int count = static_cast<int>(candidates.size());
    if (count < 1) return -1;
    Search search;
    search.start = static_cast<std::size_t>(std::max(start, 0));
    search.match = search.start + common_beginning(candidates, search.start).size();
    if (search.match > 0) search.text = candidates.front().substr(0, search.match);

    ListWindow lw(keyboard, candidates, 2, widths);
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
        search.reset();
        place();
    };
    return lw.run(moved, [&](const Key& key) {
        if (const std::optional<PopupAction> action = bound(kPopupKeys, key)) {
            switch (*action) {
            case PopupAction::shorten_search:
                if (search.match > search.start) {
                    std::size_t m = search.match - 1;
                    while (m > search.start && m < search.text.size() && continuation_byte(search.text[m]))
                        --m;
                    search.match = m;
                    search.text.resize(std::min(search.text.size(), m));
                    place();
                }
                break;
            case PopupAction::extend_search: {
                const std::string more = popup_tab_extension(
                    candidates, static_cast<std::size_t>(lw.nav.selected()), search.match);
                if (!more.empty()) {
                    search.match += more.size();
                    search.text = sel().substr(0, search.match);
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
            const std::string typed = key_text(key);
            std::string wanted = search.text + typed;
            const int from = lw.nav.selected();
            int found = -1;
            for (int k = 0; k < count && found < 0; ++k) {
                const int i = (from + k) % count;
                if (istarts_with(candidates[static_cast<std::size_t>(i)], wanted)) found = i;
            }
            if (found >= 0) {
                search.text = std::move(wanted);
                search.match += typed.size();
                lw.show(lw.nav.jump(found));
                place();
            }
        }
        return Answer::keep_going;
    });
}
