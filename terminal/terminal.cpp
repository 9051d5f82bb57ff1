#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <tuple>
#include <utility>

#include "base/io.h"
#include "terminal/keyboard.h"

namespace {

// Everything the signal handlers touch is plain data set up before they are installed.
termios g_saved{};
volatile std::sig_atomic_t g_have_saved = 0;
volatile std::sig_atomic_t g_raw = 0;
volatile std::sig_atomic_t g_quiet = 0;  // the echo is off in the terminal's own mode
volatile std::sig_atomic_t g_resized = 0;
std::atomic<const char*> g_exit_sequence{nullptr};
std::atomic<const char*> g_window_exit_sequence{nullptr};
std::atomic<const char*> g_title_exit_sequence{nullptr};
// The title's bytes are made at run time (they hold the terminal's own title): the registry
// keeps a copy for the handlers. Room for kTaskTitleMax characters of UTF-8, twice.
char g_title_exit_bytes[1024] = {};
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<const char*> g_paste_exit_sequence{nullptr};
constexpr char kPasteMarksOn[] = "\x1b[?2004h";
constexpr char kPasteMarksOff[] = "\x1b[?2004l";
// xterm sends Alt with a key as ESC and the key only in its meta-sends-escape mode; by default it
// sets the key's eighth bit instead (Alt-B types a character). The mode is on while keys are
// read, the terminal's own setting saved before (XTSAVE) and put back after (XTRESTORE).
std::atomic<const char*> g_keys_exit_sequence{nullptr};
constexpr char kAltKeysOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char kAltKeysOff[] = "\x1b[?1036r";
int g_wake[2] = {-1, -1};
bool g_initialised = false;
bool g_armed = false;  // the restoring handlers are installed
// The foreground group the terminal goes back to when the shell ends, when the shell took it
// from another group; 0 when there is none to give back.
volatile pid_t g_exit_foreground = 0;

// Signals after which the process cannot go on: restore, then die as the signal demands.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Every other signal whose default action ends the process, but the two the shell handles as
// keys (SIGINT, SIGQUIT) and the real-time ones (SIGRTMIN to SIGRTMAX, known only at run time):
// whoever sends one, the terminal is restored before the shell ends by it.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2, SIGTRAP, SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
struct sigaction g_previous[NSIG];

// write_all stops at the first error, EAGAIN included: the end of the shell never waits on a
// terminal.
void write_sequence(std::atomic<const char*>& slot) {
    if (const char* seq = slot.exchange(nullptr)) {
        if (::isatty(STDOUT_FILENO) == 1) write_all(STDOUT_FILENO, seq, std::strlen(seq));
    }
}

// Async-signal-safe: termios back (when we changed it), and the undo bytes the other layers
// registered. `ending` adds what only the end of the shell undoes (the title). With
// `without_waiting` the bytes go out only as far as the terminal takes them at once: after a
// hang-up the terminal may be gone, or its reader stopped.
void restore_now(int when, bool ending, bool without_waiting) {
    if ((g_raw || g_quiet) && g_have_saved) {
        ::tcsetattr(STDIN_FILENO, when, &g_saved);
        g_raw = 0;
        g_quiet = 0;
    }
    int flags = -1;
    if (without_waiting) {
        flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0 && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) flags = -1;
    }
    write_sequence(g_window_exit_sequence);
    write_sequence(g_exit_sequence);
    write_sequence(g_paste_exit_sequence);
    write_sequence(g_keys_exit_sequence);
    if (ending) write_sequence(g_title_exit_sequence);
    if (ending && g_exit_foreground > 0) ::tcsetpgrp(STDIN_FILENO, g_exit_foreground);
    // The descriptor is shared with whoever started the shell; it gets its blocking mode back.
    if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
}

void on_fatal(int sig) {
    const int saved_errno = errno;
    restore_now(TCSANOW, true, sig == SIGHUP);
    // Die by the same signal, through whatever handled it before us (the default, or a
    // sanitizer's reporter). The signal is blocked in here and is delivered on return.
    ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
    errno = saved_errno;
}

// An uncaught exception (std::bad_alloc when memory runs out, say) ends in abort: the terminal
// is put back first, then the runtime reports it as usual.
[[noreturn]] void on_terminate() {
    restore_now(TCSANOW, true, false);
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

void on_winch(int) {
    const int saved_errno = errno;
    g_resized = 1;
    if (g_wake[1] >= 0) {
        const char b = 'w';
        [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &b, 1);
    }
    errno = saved_errno;
}

void at_exit_restore() { terminal_restore_at_exit(); }

// Standard output is a terminal that takes control sequences.
bool sequences_wanted() {
    if (!output_is_tty()) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

// `block_all`: no other signal interrupts the handler (a second ending signal would write the
// restore bytes again in the middle of the first one's).
void install(int sig, void (*handler)(int), int flags, bool block_all = false) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    if (block_all)
        sigfillset(&sa.sa_mask);
    else
        sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(sig, &sa, &g_previous[sig]);
}

// A shell started to ignore a signal (nohup, say) keeps ignoring it.
void install_unless_ignored(int sig, void (*handler)(int)) {
    install(sig, handler, 0, true);
    if (g_previous[sig].sa_handler == SIG_IGN) ::sigaction(sig, &g_previous[sig], nullptr);
}

// The handlers that put the terminal back before the shell dies: one call per signal, some 60
// in all, so they wait until there is anything to put back (a terminal at start, or the first
// undo bytes registered); a shell that only runs a line between pipes never needs them.
void arm_restore_handlers() {
    if (g_armed) return;
    g_armed = true;
    for (int sig : kFatalSignals) install(sig, on_fatal, 0, true);
    for (int sig : kEndingSignals) install_unless_ignored(sig, on_fatal);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_unless_ignored(sig, on_fatal);
}

}  // namespace

bool terminal_is_tty() { return ::isatty(STDIN_FILENO) == 1; }
bool output_is_tty() { return ::isatty(STDOUT_FILENO) == 1; }

void terminal_init() {
    if (g_initialised) return;
    g_initialised = true;
    // One write per redraw: the keyboard flushes before it waits.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    if (terminal_is_tty() && ::tcgetattr(STDIN_FILENO, &g_saved) == 0) g_have_saved = 1;
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
    std::atexit(at_exit_restore);
    // With a terminal at either end the handlers go in now, before any other layer chains a
    // handler of its own onto theirs (the hang-up's).
    if (g_have_saved || output_is_tty()) arm_restore_handlers();
    g_previous_terminate = std::set_terminate(on_terminate);
    // No SA_RESTART: a resize wakes a waiting read.
    install(SIGWINCH, on_winch, 0);
}

std::size_t terminal_raw() {
    if (!g_have_saved || g_raw) return 0;
    // Raw mode goes over the modes the terminal has now, so what a program set with stty stays
    // for the programs after it; the echo turned off for a while is not one of those.
    if (termios now{}; !g_quiet && ::tcgetattr(STDIN_FILENO, &now) == 0) g_saved = now;
    g_quiet = 0;
    termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays on, so "\n" still starts a new line at column 0. Marked raw before
    // it is: a signal that ends the shell in between still puts the saved modes back.
    g_raw = 1;
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) != 0) {
        g_raw = 0;
        return 0;
    }
    if (sequences_wanted() && g_keys_exit_sequence.exchange(kAltKeysOff) == nullptr)
        std::fputs(kAltKeysOn, stdout);
    // Keys typed while a program ran went through the user's own mode; with ICRNL there, their
    // Enter is already a line feed. Only those bytes need the translation undone.
    int pending = 0;
    if ((g_saved.c_iflag & ICRNL) == 0 || ::ioctl(STDIN_FILENO, FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<std::size_t>(pending);
}

void terminal_restore() {
    std::fflush(stdout);
    restore_now(TCSADRAIN, false, false);
}

void terminal_quiet() {
    if (!g_have_saved || g_raw || g_quiet) return;
    if (termios now{}; ::tcgetattr(STDIN_FILENO, &now) == 0) g_saved = now;
    termios quiet = g_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL);
    std::fflush(stdout);
    if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet) == 0) g_quiet = 1;
}

void terminal_reset_modes() {
    if (!g_have_saved) return;
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);
    g_raw = 0;
}

void terminal_set_exit_foreground(pid_t group) {
    if (group > 0) arm_restore_handlers();
    g_exit_foreground = group;
}

void terminal_restore_at_exit() {
    std::fflush(stdout);
    restore_now(TCSADRAIN, true, false);
}

void terminal_paste_marks_on() {
    if (!terminal_is_tty() || !sequences_wanted()) return;
    arm_restore_handlers();
    if (g_paste_exit_sequence.exchange(kPasteMarksOff) != nullptr) return;  // already on
    std::fputs(kPasteMarksOn, stdout);
}

int terminal_wake_fd() { return g_wake[0]; }

void terminal_drain_wake() {
    if (g_wake[0] < 0) return;
    char buf[64];
    while (read_some(g_wake[0], buf, sizeof buf) > 0) {}
}

bool terminal_take_resize() {
    // The handler sets the flag before it writes the wake-up byte: no flag, nothing to drain.
    if (g_resized == 0) return false;
    terminal_drain_wake();
    const bool was = g_resized != 0;
    g_resized = 0;
    return was;
}

void terminal_set_exit_sequence(const char* literal) {
    if (literal != nullptr) arm_restore_handlers();
    g_exit_sequence.store(literal);
}
void terminal_set_window_exit_sequence(const char* literal) {
    if (literal != nullptr) arm_restore_handlers();
    g_window_exit_sequence.store(literal);
}
bool terminal_window_shown() { return g_window_exit_sequence.load() != nullptr; }
bool terminal_set_title_exit_sequence(std::string_view bytes) {
    // Never changed while a handler may write it: it is unset first.
    g_title_exit_sequence.store(nullptr);
    if (bytes.empty()) return true;
    if (bytes.size() >= sizeof g_title_exit_bytes) return false;
    arm_restore_handlers();
    std::memcpy(g_title_exit_bytes, bytes.data(), bytes.size());
    g_title_exit_bytes[bytes.size()] = '\0';
    g_title_exit_sequence.store(g_title_exit_bytes);
    return true;
}

std::string terminal_title_exit_sequence() {
    const char* bytes = g_title_exit_sequence.load();
    return bytes ? std::string(bytes) : std::string();
}

namespace {

long long now_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Where a reply that ends at `end` begins: the last string or control introducer before it.
std::size_t reply_start(const std::string& got, std::size_t end, std::string_view terminator) {
    const bool string_reply = terminator == "\x1b\\" || terminator == "\a";
    std::size_t best = std::string::npos;
    for (std::size_t i = 0; i + 1 < end; ++i) {
        if (got[i] != '\x1b') continue;
        const char k = got[i + 1];
        if (string_reply ? (k == ']' || k == 'P' || k == '_') : k == '[') best = i;
    }
    return best;
}

}  // namespace

namespace {

constexpr std::string_view kAttributesRequest = "\x1b[c";

// Where the primary device attributes reply (ESC [ ? digits and semicolons c) is in `got`, from
// `from` on: [first, second), or npos.
std::pair<std::size_t, std::size_t> find_attributes(const std::string& got, std::size_t from) {
    for (std::size_t i = got.find("\x1b[?", from); i != std::string::npos; i = got.find("\x1b[?", i + 1)) {
        std::size_t j = i + 3;
        while (j < got.size() && ((got[j] >= '0' && got[j] <= '9') || got[j] == ';')) ++j;
        if (j < got.size() && got[j] == 'c') return {i, j + 1};
    }
    return {std::string::npos, std::string::npos};
}

}  // namespace

std::string terminal_query(Keyboard& keyboard, std::string_view request, std::string_view terminator,
                           int timeout_ms, bool fenced) {
    if (!terminal_is_tty() || !output_is_tty() || terminator.empty()) return {};
    terminal_raw();
    std::fwrite(request.data(), 1, request.size(), stdout);
    if (fenced) std::fwrite(kAttributesRequest.data(), 1, kAttributesRequest.size(), stdout);
    std::fflush(stdout);
    std::string got;
    std::size_t from = 0;                            // a terminator typed ahead of the reply is passed over
    std::size_t start = std::string::npos, end = 0;  // the reply, once it came
    std::size_t fence = std::string::npos, fence_end = 0;  // the attributes, once they came
    const long long deadline = now_ms() + timeout_ms;
    for (;;) {
        for (std::size_t t;
             start == std::string::npos && (t = got.find(terminator, from)) != std::string::npos;) {
            from = t + 1;
            start = reply_start(got, t, terminator);
            end = t + terminator.size();
        }
        if (fenced && fence == std::string::npos) {
            // Terminals answer in order: the attributes come after the reply, or alone.
            std::tie(fence, fence_end) = find_attributes(got, start == std::string::npos ? 0 : end);
        }
        if (fenced ? fence != std::string::npos : start != std::string::npos) break;
        const long long left = deadline - now_ms();
        if (left <= 0) break;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[256];
        const ssize_t n = read_some(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    std::string reply;
    if (fence != std::string::npos) got.erase(fence, fence_end - fence);  // after the reply: erased first
    if (start != std::string::npos) {
        reply = got.substr(start, end - start);
        got.erase(start, end - start);
    }
    keyboard.unread(got);
    return reply;
}

std::optional<CursorPosition> terminal_cursor_position(Keyboard& keyboard, int timeout_ms) {
    if (!terminal_is_tty() || !sequences_wanted() || keyboard.has_input()) return std::nullopt;
    return terminal_cursor_after(keyboard, {}, timeout_ms);
}

std::optional<CursorPosition> terminal_cursor_after(Keyboard& keyboard, std::string_view before,
                                                    int timeout_ms) {
    // ESC [ row ; col R, both 1-based.
    const std::string reply = terminal_query(keyboard, std::string(before) + "\x1b[6n", "R", timeout_ms);
    int row = 0, col = 0;
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) != 2 || row < 1 || col < 1) return std::nullopt;
    return CursorPosition{row - 1, col - 1};
}
