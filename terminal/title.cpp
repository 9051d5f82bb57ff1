// The window title and icon name. Apart from the screen layer, this is the one module that
// knows escape sequences; these are all of them:
//
//   ESC ] 2 ; text BEL   set the window title
//   ESC ] 1 ; text BEL   set the icon name
//   CSI 22 ; 0 t         push the window title and icon name on the terminal's title stack
//   CSI 23 ; 0 t         pop them again
//   CSI 21 t             ask for the window title; the reply is ESC ] l text ESC backslash
//   CSI c                (after it) ask for the device attributes, which every terminal answers
#include "terminal/title.h"

#include <cstdio>

#include "base/globals.h"
#include "base/util.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

constexpr int kTitleQueryTimeoutMs = 150;
constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";

// The title as the terminal reports it, or "".
std::string query_title(Keyboard& keyboard) {
    if (!terminal_is_tty()) return {};
    // Stock xterm never answers (its window operations forbid it): the device attributes that
    // follow tell so at once.
    const std::string reply = terminal_query(keyboard, "\x1b[21t", "\x1b\\", kTitleQueryTimeoutMs, true);
    const std::size_t start = reply.find("\x1b]l");
    if (start == std::string::npos || reply.size() < start + 5) return {};
    return reply.substr(start + 3, reply.size() - start - 5);
}

// Control characters would end the sequence early and let a program's name inject others.
std::string printable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) continue;
        // C1 controls written in UTF-8 (U+0080 to U+009F).
        if (c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
            ++i;
            continue;
        }
        out += static_cast<char>(c);
    }
    // A lone byte from 0x80 to 0x9F is a control of its own to a terminal that reads 8-bit
    // controls (0x9C ends the sequence, 0x9B starts another): bytes that are not UTF-8 go too.
    return visible(out);
}

std::string title_sequence(std::string_view title) {
    const std::string text = printable(title);
    return "\x1b]2;" + text + "\a" + "\x1b]1;" + text + "\a";
}

void send_title(std::string_view title) {
    std::fflush(stdout);
    term_write(title_sequence(title));
    term_flush();
}

// What gives the terminal its own title back, made once the title is pushed and kept by the
// restore registry, so that a signal handler can write it as it stands. A terminal without a
// title stack then keeps the earlier title rather than ours.
void prepare_exit_bytes(const std::string& saved) {
    std::string seq;
    if (!saved.empty()) seq = title_sequence(cut_utf8(saved, kTaskTitleMax));
    seq += kPopTitle;
    if (!terminal_set_title_exit_sequence(seq)) terminal_set_title_exit_sequence(kPopTitle);
}

}  // namespace

std::string cut_utf8(std::string_view text, std::size_t max) {
    // Characters, not bytes: a title in any script keeps as many letters as one in ASCII.
    // A character is its lead byte and the continuation bytes after it.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) continue;
        if (chars == max) return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

std::string compose_title(std::string_view name, std::string_view saved_title, bool bracketed) {
    std::string title(name);
    if (bracketed && !saved_title.empty()) {
        std::string_view object = saved_title;
        const std::size_t open = saved_title.find('[');
        if (open != std::string_view::npos) {
            object = saved_title.substr(open + 1);
            const std::size_t close = object.find(']');
            if (close != std::string_view::npos) object = object.substr(0, close);
        }
        title += " [";
        title += object;
        title += "]";
    }
    return cut_utf8(title, kTaskTitleMax);
}

void restore_start_title(TerminalTitle& title) {
    if (!screen_addressable() || !title.pushed) return;
    const std::string bytes = terminal_title_exit_sequence();
    terminal_set_title_exit_sequence({});
    std::fflush(stdout);
    term_write(bytes);
    term_flush();
    title.pushed = false;
}

void show_title(Keyboard& keyboard, TerminalTitle& title, std::string_view name) {
    if (!screen_addressable()) return;
    if (!title.queried) {
        title.saved = query_title(keyboard);
        title.queried = true;
    }
    if (!title.pushed) {
        std::fflush(stdout);
        term_write(kPushTitle);
        title.pushed = true;
        prepare_exit_bytes(title.saved);
    }
    send_title(compose_title(name, title.saved, title.bracketed));
}
