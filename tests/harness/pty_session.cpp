/*
 * Runs a program on a pseudo-terminal and plays the terminal for it. Bytes read from the master go
 * into a libvterm emulator, and the emulator's answers to queries are written back to the program.
 * Reading the master happens in pump() alone, so the waits, send() and resize() call it to move
 * data, and the accessors for screen, title and output show the state as of the last pump.
 * check_exit() remembers the child's status, since a child can be reaped just once.
 */
#include "tests/harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/harness/process_util.h"
#include "tests/harness/processes.h"
#include "tests/harness/run_shell.h"

namespace harness {

namespace {

// Encodes one code point as UTF-8.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+2026 comes here: 0x2026 >> 12 is 2 and gives E2, the middle six bits are 0 and give
        // 80, the low six are 0x26 and give A6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// After this a row's written trailing spaces and its never-written cells look the same.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// libvterm's callbacks hold a raw pointer to this object, so it must stay at one address for as
// long as vt lives.
struct PtySession::Impl {
    SessionOptions opts;
    std::unique_ptr<TempDir> home_dir;
    // Stays null when the options name a working directory.
    std::unique_ptr<TempDir> cwd_dir;
    std::string home;
    std::string dir;
    std::string slave_name;
    termios initial{};
    // Non-blocking once the constructor is done; -1 after close_master().
    int master = -1;
    pid_t pid = -1;
    bool reaped = false;
    int status = -1;
    bool eof = false;  // the slave side is gone: nothing more will arrive

    VTerm* vt = nullptr;
    VTermScreen* vscreen = nullptr;
    VTermState* vstate = nullptr;
    std::string title;
    std::string icon;
    bool altscreen = false;
    int altscreens = 0;
    bool cursor_visible = true;
    int bells = 0;
    // Everything read from the master, only ever appended to, so a size noted earlier stays valid
    // as the `from` of wait_for_output().
    std::string output;
    std::string replies;  // what the emulator answers to queries, on its way back to the program

    static int on_settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Impl*>(user);
        switch (prop) {
        case VTERM_PROP_TITLE:
        case VTERM_PROP_ICONNAME: {
            std::string& dst = prop == VTERM_PROP_TITLE ? self->title : self->icon;
#if VTERM_VERSION_MAJOR > 0 || VTERM_VERSION_MINOR >= 2
            // A string can arrive in several fragments; only the first one clears the old text,
            // the others extend it.
            if (val->string.initial) dst.clear();
            dst.append(val->string.str, val->string.len);
#else
            dst = val->string ? val->string : "";
#endif
            break;
        }
        case VTERM_PROP_ALTSCREEN:
            // Counts entries into the alternate screen: a repeated switch while already there adds
            // nothing.
            if (val->boolean && !self->altscreen) ++self->altscreens;
            self->altscreen = val->boolean != 0;
            break;
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible = val->boolean != 0; break;
        default: break;
        }
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<Impl*>(user)->bells;
        return 1;
    }
    // Called from inside vterm_input_write(), so it only queues the bytes; pump() sends them once
    // feed() has returned.
    static void on_output(const char* s, size_t len, void* user) {
        static_cast<Impl*>(user)->replies.append(s, len);
    }

    void flush_replies() {
        while (!replies.empty() && master >= 0) {
            const ssize_t w = write(master, replies.data(), replies.size());
            if (w <= 0) break;  // full or gone; try again on the next read
            // A write may take just part of the queue; dropping exactly that part keeps the
            // replies whole and in order.
            replies.erase(0, static_cast<size_t>(w));
        }
    }

    // Reads whatever arrives within timeout_ms (then whatever is already there) and feeds the
    // emulator. True when any byte arrived.
    bool pump(int timeout_ms) {
        // Returns at once here, without using up timeout_ms, so a loop around pump() must look at
        // eof itself or it would spin.
        if (master < 0 || eof) return false;
        pollfd p{master, POLLIN, 0};
        int r = poll(&p, 1, std::max(timeout_ms, 0));
        // Also taken when a signal interrupts the poll; callers keep their own deadlines and come
        // back.
        if (r <= 0) return false;
        bool got = false;
        char buf[8192];
        // Reads until EAGAIN, which needs the non-blocking master. timeout_ms therefore bounds the
        // wait for the first byte, not the whole call.
        while (true) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                got = true;
                // Must come before feed(), which takes its bytes from the end of the output.
                output.append(buf, static_cast<size_t>(n));
                feed(static_cast<size_t>(n));
                flush_replies();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            eof = true;  // EIO: every slave descriptor is closed
            break;
        }
        return got;
    }

    // Hands the last `n` bytes of the output to the emulator; a title query among them is
    // answered where it stands (libvterm does not answer it).
    void feed(size_t n) {
        static constexpr std::string_view kTitleQuery = "\x1b[21t";
        size_t at = output.size() - n;  // the first byte not yet fed
        // The search starts one byte less than the query's length before the new data. With 100
        // old bytes and a five-byte query it starts at 96, so a match has at least its last byte
        // among the new ones and cannot have been answered before.
        if (opts.title_report) {
            // A query may have begun in the previous read.
            size_t q = output.find(kTitleQuery, at >= kTitleQuery.size() ? at - kTitleQuery.size() + 1 : 0);
            for (; q != std::string::npos; q = output.find(kTitleQuery, q + 1)) {
                const size_t end = q + kTitleQuery.size();
                // Feeding only up to the query's end lets the emulator queue its answers to
                // earlier queries first, so replies leave in the order the program asked.
                vterm_input_write(vt, output.data() + at, end - at);
                at = end;
                replies += "\x1b]l" + *opts.title_report + "\x1b\\";
            }
        }
        vterm_input_write(vt, output.data() + at, output.size() - at);
    }

    // Never blocks. waitpid() gives a child's status a single time, so it is stored here and later
    // calls return early.
    bool check_exit() {
        if (reaped) return true;
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            reaped = true;
            status = detail::decode_status(st);
        }
        return reaped;
    }
};

PtySession::PtySession(SessionOptions options) : impl_(std::make_unique<Impl>()) {
    detail::ignore_sigpipe();
    Impl& m = *impl_;
    m.opts = std::move(options);
    m.home_dir = std::make_unique<TempDir>();
    m.home = m.home_dir->path();
    if (m.opts.cwd.empty()) {
        m.cwd_dir = std::make_unique<TempDir>();
        m.dir = m.cwd_dir->path();
    } else {
        m.dir = m.opts.cwd;
    }
    const auto env = base_environment(m.home, m.opts.env, m.opts.unset);

    m.vt = vterm_new(m.opts.rows, m.opts.cols);
    vterm_set_utf8(m.vt, 1);
    vterm_output_set_callback(m.vt, &Impl::on_output, &m);
    m.vscreen = vterm_obtain_screen(m.vt);
    m.vstate = vterm_obtain_state(m.vt);
    // Static because libvterm keeps the pointer and does not copy the table.
    static const VTermScreenCallbacks callbacks = {nullptr,        nullptr, nullptr, &Impl::on_settermprop,
                                                   &Impl::on_bell, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(m.vscreen, &callbacks, &m);
    // Gives the emulator a second buffer; without one libvterm does not make the switch and
    // alt_screen() would stay false.
    vterm_screen_enable_altscreen(m.vscreen, 1);
    vterm_screen_reset(m.vscreen, 1);

    int master = -1, slave = -1;
    char name[256] = {};
    // The size is set as the pty is created, so the program's first size query already agrees with
    // the emulator.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(m.opts.rows);
    ws.ws_col = static_cast<unsigned short>(m.opts.cols);
    if (openpty(&master, &slave, name, nullptr, &ws) != 0) {
        std::perror("harness: openpty");
        std::abort();
    }
    // Keeps both descriptors out of programs started later. The copies dup2() makes in the child
    // do not inherit the flag, so 0, 1 and 2 survive its exec.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    m.slave_name = name;
    // A terminal as a user's would be: cooked, echoing, UTF-8 aware.
    termios t{};
    tcgetattr(slave, &t);
    t.c_iflag |= IUTF8;
    t.c_cc[VERASE] = 0x7f;
    tcsetattr(slave, TCSANOW, &t);
    // Read back after the changes: this is what the program finds at its start, and the baseline
    // for mode_changes().
    tcgetattr(slave, &m.initial);

    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("harness: fork");
        std::abort();
    }
    if (pid == 0) {
        // Must come before TIOCSCTTY, which only a session leader without a controlling terminal
        // may use. It also makes the child's pid the id of its process group, which the destructor
        // signals as -pid.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        detail::exec_child(m.opts.program, m.opts.args, env, m.dir);
    }
    // While the parent held a slave descriptor, reads on the master would not fail with EIO after
    // the program's end, and eof would never be set.
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m.master = master;
    m.pid = pid;
}

PtySession::~PtySession() {
    Impl& m = *impl_;
    if (m.pid > 0) {
        // The child is dealt with before the temporary folders are destroyed: they are members of
        // Impl and go after this body.
        if (!m.check_exit()) {
            detail::terminate_and_reap(m.pid);
        } else {
            kill(-m.pid, SIGKILL);  // anything it left running in its session
        }
    }
    if (m.master >= 0) close(m.master);
    if (m.vt) vterm_free(m.vt);
}

void PtySession::send(std::string_view bytes) {
    Impl& m = *impl_;
    // Bounds the whole send, not each write. Bytes the terminal has not taken by then are not
    // sent, and the caller is not told.
    const long long deadline = detail::now_ms() + 5000;
    while (!bytes.empty() && m.master >= 0 && detail::now_ms() < deadline) {
        const ssize_t w = write(m.master, bytes.data(), bytes.size());
        if (w > 0) {
            bytes.remove_prefix(static_cast<size_t>(w));
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) break;
        // The program is not reading; keep its output flowing so it cannot block on us.
        if (!m.pump(10) && m.eof) break;
    }
    m.pump(0);
}

int PtySession::unread_input() const {
    // Asked on the slave side, opened for the question alone and never as a controlling
    // terminal. Bytes written to the master reach the slave's queue a moment later; a poll
    // there lets them arrive before they are counted.
    const int fd = open(impl_->slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // With -1 the question stays open, and idle() does not count that as an empty queue.
    if (fd < 0) return -1;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 0);
    int n = -1;
    if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
    close(fd);
    return n;
}

bool PtySession::idle() const {
    // Read everything first, then found waiting: the wait is one it began after the read. A
    // signal sent to it (a resize's too) is taken before the wait that follows it.
    return !impl_->reaped && unread_input() == 0 && !signal_pending(impl_->pid) &&
           waits_without_deadline(impl_->pid);
}

bool PtySession::wait_idle(int timeout_ms) {
    if (!wait_until([&] { return idle(); }, timeout_ms)) return false;
    while (impl_->pump(0)) {}  // what it wrote before it began to wait
    return true;
}

// The predicate is tested at least once, after what has already arrived was read, even with a
// timeout of 0.
bool PtySession::wait_until(const std::function<bool()>& predicate, int timeout_ms) {
    Impl& m = *impl_;
    m.pump(0);
    const long long deadline = detail::now_ms() + timeout_ms;
    while (true) {
        if (predicate()) return true;
        const long long left = deadline - detail::now_ms();
        if (left <= 0) return false;
        if (m.eof) return predicate();  // nothing will change any more
        // Short slices, because a predicate may depend on more than output: idle() looks at the
        // process, which can change without a byte arriving.
        m.pump(static_cast<int>(std::min<long long>(left, 20)));
    }
}

// Rows are compared trimmed and joined by newlines, so a text that runs over a row's end matches
// only with the newline in it.
bool PtySession::wait_for(std::string_view text, int timeout_ms) {
    return wait_until([&] { return screen().find(text) != std::string::npos; }, timeout_ms);
}

// Searches the raw bytes, so it also finds escape sequences and text that was drawn over since.
bool PtySession::wait_for_output(std::string_view bytes, int timeout_ms, std::size_t from) {
    return wait_until([&] { return impl_->output.find(bytes, from) != std::string::npos; }, timeout_ms);
}

int PtySession::rows() const { return impl_->opts.rows; }
int PtySession::cols() const { return impl_->opts.cols; }

std::string PtySession::row(int r) const {
    Impl& m = *impl_;
    std::string out;
    if (r < 0 || r >= m.opts.rows) return out;
    for (int c = 0; c < m.opts.cols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(m.vscreen, VTermPos{r, c}, &cell);
        // A first character of 0 is a cell with nothing in it; -1 marks the right half of a wide
        // character, which adds no text.
        if (cell.chars[0] == 0) {
            out += ' ';
        } else if (cell.chars[0] != static_cast<uint32_t>(-1)) {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
                append_utf8(out, cell.chars[i]);
        }
        // A wide character at column 0 makes the next cell read column 2, so the string can have
        // fewer characters than the row has columns.
        if (cell.width == 2) ++c;
    }
    return rtrim(out);
}

// Only blank rows at the bottom are dropped. Text on row 2 alone gives two newlines and then the
// text, so line numbers still match row numbers.
std::string PtySession::screen() const {
    std::string out;
    for (int r = 0; r < impl_->opts.rows; ++r) {
        if (r) out += '\n';
        out += row(r);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Unlike screen(), keeps blank rows at the bottom; rows and columns count from 0.
std::string PtySession::dump() const {
    std::string out;
    char num[16];
    for (int r = 0; r < impl_->opts.rows; ++r) {
        std::snprintf(num, sizeof num, "%2d|", r);
        out += num;
        out += row(r);
        out += '\n';
    }
    const Cursor c = cursor();
    std::snprintf(num, sizeof num, "%d,%d", c.row, c.col);
    out += "cursor " + std::string(num) + (c.visible ? "" : " hidden") + "\n";
    return out;
}

Cell PtySession::cell(int r, int c) const {
    Impl& m = *impl_;
    Cell out;
    // Outside the screen the answer is a default Cell, not an error.
    if (r < 0 || r >= m.opts.rows || c < 0 || c >= m.opts.cols) return out;
    VTermScreenCell vc{};
    vterm_screen_get_cell(m.vscreen, VTermPos{r, c}, &vc);
    if (vc.chars[0] == 0) {
        out.text.assign(1, ' ');
    } else if (vc.chars[0] != static_cast<uint32_t>(-1)) {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && vc.chars[i]; ++i) append_utf8(out.text, vc.chars[i]);
    }
    // Palette index, or for a 24-bit colour the first of the 16 palette entries it equals.
    auto index_of = [&](VTermColor col, bool is_default) {
        // Tested first: a default colour carries a colour value too, which could equal a palette
        // entry and pass for one the program chose.
        if (is_default) return -1;
        if (VTERM_COLOR_IS_INDEXED(&col)) return static_cast<int>(col.indexed.idx);
        for (int i = 0; i < 16; ++i) {
            VTermColor p{};
            vterm_state_get_palette_color(m.vstate, i, &p);
            // Red, green and blue mean nothing in an indexed entry, so it is converted before they
            // are compared.
            vterm_state_convert_color_to_rgb(m.vstate, &p);
            if (p.rgb.red == col.rgb.red && p.rgb.green == col.rgb.green && p.rgb.blue == col.rgb.blue)
                return i;
        }
        return -2;  // a colour outside the palette
    };
    out.fg = index_of(vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
    out.bg = index_of(vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
    out.reverse = vc.attrs.reverse != 0;
    out.bold = vc.attrs.bold != 0;
    return out;
}

// libvterm tells the position on request, but visibility only as a property change, so that part
// comes from on_settermprop().
Cursor PtySession::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(impl_->vstate, &pos);
    return Cursor{pos.row, pos.col, impl_->cursor_visible};
}

std::string PtySession::title() const { return impl_->title; }
std::string PtySession::icon_name() const { return impl_->icon; }
bool PtySession::alt_screen() const { return impl_->altscreen; }
int PtySession::alt_screens() const { return impl_->altscreens; }
int PtySession::bells() const { return impl_->bells; }
const std::string& PtySession::output() const { return impl_->output; }
const std::string& PtySession::home() const { return impl_->home; }
const std::string& PtySession::dir() const { return impl_->dir; }
pid_t PtySession::pid() const { return impl_->pid; }
int PtySession::master_fd() const { return impl_->master; }

pid_t PtySession::foreground() const {
    // On Linux the master answers for the slave's foreground group.
    return impl_->master >= 0 ? tcgetpgrp(impl_->master) : -1;
}

void PtySession::resize(int rows, int cols) {
    Impl& m = *impl_;
    // What the program wrote for the old size must be drawn at the old size.
    m.pump(0);
    m.opts.rows = rows;
    m.opts.cols = cols;
    // The emulator changes before the kernel is told, so the redraw that SIGWINCH sets off lands
    // on a screen of the new size.
    vterm_set_size(m.vt, rows, cols);
    if (m.master >= 0) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ioctl(m.master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH to the foreground group
    }
}

void PtySession::signal(int sig) {
    // Once the child is reaped its pid may be given to another process, so nothing is sent then.
    if (impl_->pid > 0 && !impl_->reaped) kill(impl_->pid, sig);
}

// Closing the master hangs up the terminal, as when a user's terminal window goes away. The
// emulator stays, so the last screen can still be read.
void PtySession::close_master() {
    Impl& m = *impl_;
    if (m.master >= 0) {
        close(m.master);
        m.master = -1;
    }
    m.eof = true;
}

// Returns -1 when the time runs out. It keeps reading while it waits, since a program blocked on a
// full pty could not reach its exit.
int PtySession::wait_exit(int timeout_ms) {
    Impl& m = *impl_;
    const long long deadline = detail::now_ms() + timeout_ms;
    while (!m.check_exit()) {
        const long long left = deadline - detail::now_ms();
        if (left <= 0) return -1;
        if (m.eof) {
            // pump() returns at once after eof; the sleep keeps this loop from spinning until the
            // child can be reaped.
            usleep(2000);
        } else {
            m.pump(static_cast<int>(std::min<long long>(left, 10)));
        }
    }
    // Whatever it wrote last is still in the pty; show it on the screen.
    while (m.pump(0)) {}
    return m.status;
}

bool PtySession::running() {
    // Drains the pty first, so that output nobody read is not what keeps the program from ending.
    impl_->pump(0);
    return !impl_->check_exit();
}

// Asks the real stty, run with the slave as its standard input. The text is empty when the pipe or
// the fork fails or the master is closed.
std::string PtySession::stty() const {
    const Impl& m = *impl_;
    if (m.master < 0) return {};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    const auto env = base_environment(m.home);
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        // O_NOCTTY keeps the helper from taking the session's terminal as its own controlling one.
        const int fd = open(m.slave_name.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) _exit(127);
        dup2(fd, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        detail::exec_child("/bin/stty", {"-a"}, env, "/");
    }
    // The parent's copy of the write end must go, or the read below would not see the end of file
    // when stty exits and the loop would last until its deadline.
    close(out[1]);
    std::string text;
    char buf[4096];
    const long long deadline = detail::now_ms() + 5000;
    while (detail::now_ms() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    detail::terminate_and_reap(pid, 100);
    return text;
}

termios PtySession::modes() const {
    termios t{};
    // On Linux the master reports the slave's modes, and reading them there changes nothing.
    if (impl_->master >= 0) tcgetattr(impl_->master, &t);
    return t;
}

const termios& PtySession::initial_modes() const { return impl_->initial; }

namespace {

struct Flag {
    const char* name;
    // Indexes the array in flag_set(), whose order must stay the same.
    int field;  // 0 iflag, 1 oflag, 2 cflag, 3 lflag
    tcflag_t bit;
};

// The order here is the order of the words in describe_modes() and mode_changes().
constexpr Flag kFlags[] = {
    {"icrnl", 0, ICRNL},     {"inlcr", 0, INLCR},   {"igncr", 0, IGNCR},   {"ixon", 0, IXON},
    {"ixoff", 0, IXOFF},     {"istrip", 0, ISTRIP}, {"iutf8", 0, IUTF8},   {"brkint", 0, BRKINT},
    {"opost", 1, OPOST},     {"onlcr", 1, ONLCR},   {"cs8", 2, CS8},       {"parenb", 2, PARENB},
    {"icanon", 3, ICANON},   {"echo", 3, ECHO},     {"echoe", 3, ECHOE},   {"echok", 3, ECHOK},
    {"echoctl", 3, ECHOCTL}, {"isig", 3, ISIG},     {"iexten", 3, IEXTEN}, {"tostop", 3, TOSTOP},
};

bool flag_set(const termios& t, const Flag& f) {
    const tcflag_t fields[] = {t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag};
    // Compared with the whole mask because CS8 has two bits: CS7 sets one of them and would pass a
    // test for non-zero.
    return (fields[f.field] & f.bit) == f.bit;
}

}  // namespace

// Each flag of the table is named, with a '-' in front when it is off, as stty writes them.
std::string describe_modes(const termios& t) {
    std::string out;
    for (const Flag& f : kFlags) {
        if (!out.empty()) out += ' ';
        if (!flag_set(t, f)) out += '-';
        out += f.name;
    }
    char cc[64];
    std::snprintf(cc, sizeof cc, " min=%u time=%u", t.c_cc[VMIN], t.c_cc[VTIME]);
    // VMIN and VTIME only mean something in non-canonical mode.
    if (!(t.c_lflag & ICANON)) out += cc;
    return out;
}

// Names the flags that differ, in their new state: echo on before and off after gives "-echo". The
// result is empty when no flag of the table changed; VMIN and VTIME are not compared.
std::string mode_changes(const termios& before, const termios& after) {
    std::string out;
    for (const Flag& f : kFlags) {
        if (flag_set(before, f) == flag_set(after, f)) continue;
        if (!out.empty()) out += ' ';
        if (!flag_set(after, f)) out += '-';
        out += f.name;
    }
    return out;
}

}  // namespace harness
