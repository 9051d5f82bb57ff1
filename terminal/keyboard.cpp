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

constexpr std::size_t kReadChunk = 4096;
// A terminal that never sends the end of a paste must not keep the keyboard in it for ever.
constexpr int kPasteTimeoutMs = 2000;

}  // namespace

// Waits for input (or a resize when asked), at most timeout_ms (-1: no limit), and appends
// what arrives to bytes_.
Keyboard::Wait Keyboard::fill(int timeout_ms, bool report_resize) {
    // Output waits in the buffer until there is no key left to handle: one write per wait,
    // not one per key of a paste.
    std::fflush(stdout);
    if (done_ == bytes_.size()) {
        bytes_.clear();
        done_ = 0;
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
            if (report_resize && terminal_take_resize()) return Wait::kResize;
            // Not asked for, or a wake-up whose note was taken already: the note (if any) stays
            // for the next refresh_screen_size; only the wake-up goes.
            terminal_drain_wake();
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        if (p[0].revents & POLLNVAL) return Wait::kEof;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[kReadChunk];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            // Typed ahead while a program ran: that Enter arrived as a line feed.
            for (ssize_t i = 0; i < n && typed_ahead_ > 0; ++i, --typed_ahead_) {
                if (buf[i] == '\n') buf[i] = '\r';
            }
            bytes_.append(buf, static_cast<std::size_t>(n));
            return Wait::kData;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return Wait::kEof;  // end of input, or EIO after a hang-up
    }
}

// Takes pasted bytes up to the end mark into paste_; true (and KeyCode::Paste queued) once the
// paste is complete. Without `more_may_follow` the paste ends with what has arrived.
bool Keyboard::take_pasted_bytes(bool more_may_follow) {
    const std::string_view rest = std::string_view(bytes_).substr(done_);
    const std::size_t end = rest.find(paste_end_);
    std::size_t take = end;
    if (end == std::string_view::npos) {
        // Bytes that may be the start of the end mark wait for the rest of it.
        const std::size_t keep = more_may_follow ? std::min(rest.size(), paste_end_.size() - 1) : 0;
        take = rest.size() - keep;
    }
    if (paste_.size() + take > kPasteMax) paste_overflow_ = true;
    if (!paste_overflow_) paste_.append(rest.substr(0, take));
    done_ += take;
    if (end == std::string_view::npos && more_may_follow) return false;
    if (end != std::string_view::npos) done_ += paste_end_.size();
    in_paste_ = false;
    keys_.push_back(named(KeyCode::Paste));
    return true;
}

// Decodes the next key from bytes_ into keys_. False when more bytes are needed.
bool Keyboard::decode_one(bool more_may_follow) {
    while (done_ < bytes_.size() || (in_paste_ && !more_may_follow)) {
        if (in_paste_) return take_pasted_bytes(more_may_follow);
        if (rest_ != SequenceRest::kNone) {
            const std::size_t n =
                skip_sequence_rest(std::string_view(bytes_).substr(done_), rest_, more_may_follow);
            done_ += n;
            if (n == 0 && rest_ != SequenceRest::kNone) {
                // A string's last byte is an ESC (or ST's first byte in UTF-8): its end, or not?
                if (more_may_follow) return false;
                rest_ = SequenceRest::kNone;  // nothing came: the ESC is a key
            }
            continue;
        }
        const DecodedKey k = decode_key(std::string_view(bytes_).substr(done_), more_may_follow);
        if (k.status == DecodedKey::kNeedMore) return false;
        done_ += k.consumed;
        rest_ = k.rest;
        if (k.status == DecodedKey::kPasteStart) {
            in_paste_ = true;
            paste_end_ = k.paste_end.empty() ? kPasteEnd : k.paste_end;
            paste_.clear();
            paste_overflow_ = false;
            continue;
        }
        if (k.status == DecodedKey::kDropped) continue;
        if (k.status == DecodedKey::kRawBytes) {
            for (std::size_t i = done_ - k.consumed; i < done_; ++i)
                keys_.push_back(raw_byte_key(static_cast<unsigned char>(bytes_[i])));
            return true;
        }
        keys_.push_back(k.key);
        return true;
    }
    return false;
}

Key Keyboard::next_key(bool report_resize) {
    for (;;) {
        if (!keys_.empty()) {
            const Key k = keys_.front();
            keys_.pop_front();
            return k;
        }
        if (decode_one(true)) continue;
        if (eof_) {
            if (decode_one(false)) continue;
            return named(KeyCode::Eof);
        }
        // A partial sequence waits only briefly for its rest; nothing pending waits for ever.
        const int wait_ms = in_paste_ ? kPasteTimeoutMs : (done_ == bytes_.size() ? -1 : kEscTimeoutMs);
        const Wait w = fill(wait_ms, report_resize);
        if (w == Wait::kResize) return named(KeyCode::Resize);
        if (w == Wait::kTimeout) decode_one(false);
        if (w == Wait::kEof) eof_ = true;
    }
}

Key Keyboard::read(bool report_resize) {
    // Raw mode first: a key typed the moment the prompt shows must not be echoed by the
    // terminal driver.
    // Standard input stays what it was at start: asked once, not once per key.
    if (tty_ < 0) tty_ = terminal_is_tty() ? 1 : 0;
    const bool tty = tty_ == 1;
    if (tty) typed_ahead_ += terminal_raw();
    for (;;) {
        const Key k = next_key(report_resize);
        if (tty) return k;
        // Input from a file or a pipe: a line feed ends a line like Enter, CR LF is one Enter.
        const bool after_cr = last_cr_;
        last_cr_ = k == named(KeyCode::Enter);
        if (k == ctrl('j')) {
            if (after_cr) continue;
            return named(KeyCode::Enter);
        }
        return k;
    }
}

void Keyboard::unread(std::string_view bytes) {
    bytes_.erase(0, done_);
    done_ = 0;
    bytes_.insert(0, bytes);
}

bool Keyboard::has_buffered_input() const { return done_ < bytes_.size() || !keys_.empty(); }

bool Keyboard::has_input() {
    if (has_buffered_input()) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool Keyboard::take_paste(std::string& text) {
    text.clear();
    if (paste_overflow_) {
        paste_overflow_ = false;
        paste_.clear();
        return false;
    }
    text.swap(paste_);
    return true;
}

TextLine Keyboard::read_text_line(std::string& line) {
    line.clear();
    bool overlong = false;
    bool any = false;  // a byte of this line was read
    // Holds at most one byte beyond the limit and a carriage return that a line feed may drop.
    constexpr std::size_t kHeld = kTypedMax + 2;
    for (;;) {
        while (done_ < bytes_.size()) {
            const char c = bytes_[done_++];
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
        if (eof_ || fill(-1, false) == Wait::kEof) {
            eof_ = true;
            if (!any) return TextLine::kEnd;
            if (overlong || line.size() > kTypedMax) {
                line.clear();
                return TextLine::kOverlong;
            }
            return TextLine::kLine;
        }
    }
}
