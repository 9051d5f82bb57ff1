#include "terminal/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "base/globals.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal.h"

namespace {

std::string g_bytes;        // read; decoded up to g_done (a long paste is not shifted per key)
std::size_t g_done = 0;
std::deque<int> g_codes;    // decoded but not yet delivered (the scan code after a 0)
bool g_eof = false;         // end of input seen: every later read says so too
bool g_last_cr = false;     // input that is not a terminal: CR LF is one Enter
std::size_t g_typed_ahead = 0;   // bytes still to read that were typed in the terminal's own mode
SequenceRest g_rest = SequenceRest::kNone;   // dropping the rest of an unfinished sequence
bool g_in_paste = false;      // between the terminal's paste marks: the bytes are text
std::string g_paste;          // the paste so far
bool g_paste_overflow = false;

constexpr std::size_t kReadChunk = 4096;
// A terminal that never sends the end of a paste must not keep the keyboard in it for ever.
constexpr int kPasteTimeoutMs = 2000;

enum class Wait { kData, kTimeout, kResize, kEof };

// Waits for input (or a resize when asked), at most timeout_ms (-1: no limit), and appends
// what arrives to g_bytes.
Wait fill(int timeout_ms, bool report_resize) {
    // Output waits in the buffer until there is no key left to handle: one write per wait,
    // not one per key of a paste.
    std::fflush(stdout);
    if (g_done == g_bytes.size()) {
        g_bytes.clear();
        g_done = 0;
    }
    for (;;) {
        if (report_resize && terminal_take_resize()) return Wait::kResize;
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_wake_fd(), POLLIN, 0}};
        const int nfds = p[1].fd >= 0 ? 2 : 1;
        const int r = ::poll(p, nfds, timeout_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Wait::kEof;
        }
        if (r == 0) return Wait::kTimeout;
        if (nfds == 2 && (p[1].revents & POLLIN)) {
            if (report_resize) continue;   // reported at the top of the loop
            // Not asked for: the note stays for the next refresh_screen_size; only the wake-up goes.
            terminal_drain_wake();
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        if (p[0].revents & POLLNVAL) return Wait::kEof;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[kReadChunk];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            // Typed ahead while a program ran: that Enter arrived as a line feed.
            for (ssize_t i = 0; i < n && g_typed_ahead > 0; ++i, --g_typed_ahead) {
                if (buf[i] == '\n') buf[i] = '\r';
            }
            g_bytes.append(buf, static_cast<std::size_t>(n));
            return Wait::kData;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Wait::kEof;   // end of input, or EIO after a hang-up
    }
}

// Takes pasted bytes up to the end mark into g_paste; true (and kKeyPaste queued) once the
// paste is complete. Without `more_may_follow` the paste ends with what has arrived.
bool take_paste(bool more_may_follow) {
    const std::string_view rest = std::string_view(g_bytes).substr(g_done);
    const std::size_t end = rest.find(kPasteEnd);
    std::size_t take = end;
    if (end == std::string_view::npos) {
        // Bytes that may be the start of the end mark wait for the rest of it.
        const std::size_t keep = more_may_follow ? std::min(rest.size(), kPasteEnd.size() - 1) : 0;
        take = rest.size() - keep;
    }
    if (g_paste.size() + take > kPasteMax) g_paste_overflow = true;
    if (!g_paste_overflow) g_paste.append(rest.substr(0, take));
    g_done += take;
    if (end == std::string_view::npos && more_may_follow) return false;
    if (end != std::string_view::npos) g_done += kPasteEnd.size();
    g_in_paste = false;
    g_codes.push_back(kKeyPaste);
    return true;
}

// Decodes the next key from g_bytes into g_codes. False when more bytes are needed.
bool decode_one(bool more_may_follow) {
    while (g_done < g_bytes.size() || (g_in_paste && !more_may_follow)) {
        if (g_in_paste) return take_paste(more_may_follow);
        if (g_rest != SequenceRest::kNone) {
            const std::size_t n = skip_sequence_rest(std::string_view(g_bytes).substr(g_done), g_rest);
            g_done += n;
            if (n == 0 && g_rest != SequenceRest::kNone) {
                // A string's last byte is an ESC: its end, or the start of a key?
                if (more_may_follow) return false;
                g_rest = SequenceRest::kNone;   // nothing came: the ESC is a key
            }
            continue;
        }
        const DecodedKey k = decode_key(std::string_view(g_bytes).substr(g_done), more_may_follow);
        if (k.status == DecodedKey::kNeedMore) return false;
        g_done += k.consumed;
        g_rest = k.rest;
        if (k.status == DecodedKey::kPasteStart) {
            g_in_paste = true;
            g_paste.clear();
            g_paste_overflow = false;
            continue;
        }
        if (k.status == DecodedKey::kDropped) continue;
        g_codes.push_back(k.code);
        if (k.code == 0) g_codes.push_back(k.scan);
        return true;
    }
    return false;
}

int next_code(bool report_resize) {
    for (;;) {
        if (!g_codes.empty()) {
            const int c = g_codes.front();
            g_codes.pop_front();
            return c;
        }
        if (decode_one(true)) continue;
        if (g_eof) {
            if (decode_one(false)) continue;
            return kKeyEof;
        }
        // A partial sequence waits only briefly for its rest; nothing pending waits for ever.
        const int wait_ms = g_in_paste ? kPasteTimeoutMs : (g_done == g_bytes.size() ? -1 : kEscTimeoutMs);
        const Wait w = fill(wait_ms, report_resize);
        if (w == Wait::kResize) return kKeyResize;
        if (w == Wait::kTimeout) decode_one(false);
        if (w == Wait::kEof) g_eof = true;
    }
}

}  // namespace

int read_kbd(bool report_resize) {
    // Raw mode first: a key typed the moment the prompt shows must not be echoed by the
    // terminal driver.
    const bool tty = terminal_is_tty();
    if (tty) g_typed_ahead += terminal_raw();
    for (;;) {
        const int c = next_code(report_resize);
        if (tty || c < 0) return c;
        // Input from a file or a pipe: a line feed ends a line like Enter, CR LF is one Enter.
        // A scan code (after a 0) is never 10 or 13, so only text bytes are affected.
        const bool after_cr = g_last_cr;
        g_last_cr = c == '\r';
        if (c == '\n') {
            if (after_cr) continue;
            return '\r';
        }
        return c;
    }
}

void kbd_unread(std::string_view bytes) {
    g_bytes.erase(0, g_done);
    g_done = 0;
    g_bytes.insert(0, bytes);
}

bool kbd_has_input() {
    if (g_done < g_bytes.size() || !g_codes.empty()) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool kbd_take_paste(std::string& text) {
    text.clear();
    if (g_paste_overflow) {
        g_paste_overflow = false;
        g_paste.clear();
        return false;
    }
    text.swap(g_paste);
    return true;
}

TextLine kbd_read_text_line(std::string& line) {
    line.clear();
    bool overlong = false;
    bool any = false;   // a byte of this line was read
    // Holds at most one byte beyond the limit and a carriage return that a line feed may drop.
    constexpr std::size_t kHeld = kTypedMax + 2;
    for (;;) {
        while (g_done < g_bytes.size()) {
            const char c = g_bytes[g_done++];
            any = true;
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (overlong || line.size() > kTypedMax) {
                    line.clear();
                    return TextLine::kOverlong;
                }
                return TextLine::kLine;
            }
            if (c == '\0' || overlong) continue;
            if (line.size() == kHeld) {
                overlong = true;
                line.clear();
                continue;
            }
            line.push_back(c);
        }
        if (g_eof || fill(-1, false) == Wait::kEof) {
            g_eof = true;
            if (!any) return TextLine::kEnd;
            if (overlong || line.size() > kTypedMax) {
                line.clear();
                return TextLine::kOverlong;
            }
            return TextLine::kLine;
        }
    }
}
