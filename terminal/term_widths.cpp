#include "terminal/term_widths.h"

#include <optional>
#include <string>

#include "terminal/keyboard.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "terminal/window.h"

namespace {

// Long enough for a terminal on a slow link, short enough that one that never answers costs
// the session a single pause.
constexpr int kReportTimeoutMs = 200;
// Columns a sample may need: a sequence a terminal does not join is drawn part by part.
constexpr int kSampleRoom = 8;

constexpr char kLeaveAlt[] = "\x1b[?1049l";

std::optional<CursorPosition> ask(Keyboard& keyboard, const std::string& before) {
    return terminal_cursor_after(keyboard, before, kReportTimeoutMs);
}

std::string go_to(const CursorPosition& p) {
    return "\x1b[" + std::to_string(p.row + 1) + ";" + std::to_string(p.col + 1) + "H";
}

}  // namespace

bool TerminalWidths::measure_here(Keyboard& keyboard, std::string_view text) {
    return measure(keyboard, unicode::needs_measurement(text, overrides_), false);
}

bool TerminalWidths::measure_aside(Keyboard& keyboard, const AlternateScreen& alternate,
                                   std::string_view text) {
    // On a terminal without an alternate screen, entering it is ignored and the clearing that
    // follows would clear the main screen.
    if (!alternate.present()) return false;
    return measure(keyboard, unicode::needs_measurement(text, overrides_), true);
}

void TerminalWidths::measure_common(Keyboard& keyboard) {
    // One sample per class, separated so that no two join (two regional indicators would).
    static constexpr std::string_view kSamples =
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 "  // family: pictographs joined by ZWJ
        "\U0001F44D\U0001F3FB "                        // thumbs up, light skin tone
        "\U0001F3FB "                                  // the skin tone alone
        "\u2764\uFE0F "                                // heart made emoji
        "\u231A\uFE0E "                                // watch made text
        "\U0001F1E9\U0001F1EA "                        // a flag
        "\U0001F1E9 "                                  // one regional indicator
        "\u00A7 "                                      // East Asian ambiguous
        "\u4DC0";                                      // a hexagram: tables disagree
    measure(keyboard, unicode::needs_measurement(kSamples, overrides_), false);
}

bool TerminalWidths::measure(Keyboard& keyboard, const std::vector<unicode::Cluster>& samples, bool aside) {
    if (silent_ || samples.empty() || !terminal_is_tty() || !screen_addressable()) return false;
    // Aside, not while a window has the alternate screen.
    if (aside && terminal_window_shown()) return false;
    if (keyboard.has_input()) return false;
    term_flush();
    std::string enter;
    if (aside) {
        // A signal that ends the shell meanwhile must still leave the alternate screen.
        terminal_set_window_exit_sequence(kLeaveAlt);
        enter = "\x1b[?1049h\x1b[2J\x1b[H";
    }
    const std::optional<CursorPosition> start = ask(keyboard, enter);
    bool measured = false;
    if (!start) {
        silent_ = true;
    } else if (start->col + kSampleRoom < screen_cols()) {
        for (const unicode::Cluster& c : samples) {
            const std::optional<CursorPosition> end = ask(keyboard, go_to(*start) + "\x1b[K" + c.shown);
            if (!end) {
                silent_ = true;
                break;
            }
            // A sample that went to another row says nothing about its width.
            if (end->row == start->row && end->col > start->col) overrides_[c.cls] = end->col - start->col;
        }
        measured = true;
        term_write(go_to(*start) + "\x1b[K");
    }
    if (aside) {
        term_write(kLeaveAlt);
        term_flush();
        terminal_set_window_exit_sequence(nullptr);
        return measured;
    }
    term_flush();
    return measured;
}
