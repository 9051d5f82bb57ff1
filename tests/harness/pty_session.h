// Drives the real kestrune (or qdx) in a pseudo-terminal, with libvterm behind it so tests
// check the rendered screen: text, attributes, cursor, title.
//
//   PtySession s;                       // 80x25, fresh HOME and working directory
//   s.wait_for("]");                    // the prompt
//   s.send("echo hi\r");
//   EXPECT_TRUE(s.wait_for("hi"));
//   EXPECT_EQ(s.cursor().row, 3);
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct SessionOptions {
    std::string program = KESTRUNE_BIN;      // the program to start
    std::vector<std::string> args = {"-q"};  // arguments after argv[0]
    std::map<std::string, std::string> env;  // set on top of the base environment
    std::vector<std::string> unset;          // removed from the base environment
    std::string cwd;                         // default: a fresh temporary directory
    int rows = 25;
    int cols = 80;
    // The window title the terminal reports when asked (CSI 21 t), answered in order with the
    // other replies, as an xterm that allows it would; none: no answer, as a stock xterm.
    std::optional<std::string> title_report;
};

struct Cell {
    std::string text;  // UTF-8 of the cell ("" for the right half of a wide character)
    int fg = -1;       // palette index 0..15, -1 the default colour
    int bg = -1;
    bool reverse = false;
    bool bold = false;
};

struct Cursor {
    int row = 0;
    int col = 0;
    bool visible = true;
};

// Keys as a terminal sends them (xterm).
namespace keys {
inline constexpr const char* Enter = "\r";
inline constexpr const char* Tab = "\t";
inline constexpr const char* Esc = "\x1b";
inline constexpr const char* Backspace = "\x7f";
inline constexpr const char* Up = "\x1b[A";
inline constexpr const char* Down = "\x1b[B";
inline constexpr const char* Right = "\x1b[C";
inline constexpr const char* Left = "\x1b[D";
inline constexpr const char* Home = "\x1b[H";
inline constexpr const char* End = "\x1b[F";
inline constexpr const char* Insert = "\x1b[2~";
inline constexpr const char* Delete = "\x1b[3~";
inline constexpr const char* PgUp = "\x1b[5~";
inline constexpr const char* PgDn = "\x1b[6~";
inline constexpr const char* F1 = "\x1bOP";
inline constexpr const char* CtrlLeft = "\x1b[1;5D";
inline constexpr const char* CtrlRight = "\x1b[1;5C";
inline constexpr const char* CtrlHome = "\x1b[1;5H";
inline constexpr const char* CtrlEnd = "\x1b[1;5F";
inline constexpr const char* CtrlPgUp = "\x1b[5;5~";
inline constexpr const char* CtrlPgDn = "\x1b[6;5~";
inline constexpr const char* ShiftTab = "\x1b[Z";
inline std::string ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }
inline std::string alt(char letter) { return std::string("\x1b") + letter; }
}  // namespace keys

class PtySession {
public:
    explicit PtySession(SessionOptions options = {});
    ~PtySession();  // ends the child (SIGKILL if it does not exit) and removes temp dirs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(std::string_view bytes);
    // Bytes sent that the program has not read yet: 0 once it has read all of them.
    int unread_input() const;
    // The program has read every byte sent, has taken every signal sent, and waits for more
    // with no deadline: it has handled every key (a lone Esc still waiting for the rest of a
    // sequence is not handled yet), and what they made it write is on its way here.
    bool idle() const;
    // Waits until the program is idle and takes in all it wrote before (true), or the timeout
    // passes (false). The event to wait for before checking that keys did NOT do something.
    bool wait_idle(int timeout_ms = 5000);
    // Waits until the screen shows `text` anywhere (true) or the timeout passes (false).
    bool wait_for(std::string_view text, int timeout_ms = 5000);
    bool wait_until(const std::function<bool()>& predicate, int timeout_ms = 5000);

    int rows() const;
    int cols() const;
    std::string row(int r) const;  // row text, trailing blanks removed
    std::string screen() const;    // all rows, '\n'-joined, trailing blanks removed
    Cell cell(int r, int c) const;
    Cursor cursor() const;
    std::string title() const;          // last window title set (OSC 0/2)
    std::string icon_name() const;      // last icon name set (OSC 0/1)
    bool alt_screen() const;            // the alternate screen is active
    int alt_screens() const;            // times the alternate screen was switched on so far
    int bells() const;                  // bells rung so far
    const std::string& output() const;  // every byte received from the program

    void resize(int rows, int cols);  // TIOCSWINSZ and SIGWINCH
    void signal(int sig);
    void close_master();  // hang up: the terminal goes away
    // Exit status (128+signal when killed), or -1 when it has not exited within the timeout.
    int wait_exit(int timeout_ms = 5000);
    bool running();
    pid_t pid() const;
    // The terminal's foreground process group: the program's own (its pid, as it leads its
    // session) while it reads the terminal itself, a job's while that holds it; -1 when gone.
    pid_t foreground() const;
    int master_fd() const;
    // The pty's terminal modes as `stty -a` would report them, read on the slave side.
    std::string stty() const;

    const std::string& home() const;  // the fresh HOME
    const std::string& dir() const;   // the working directory the program started in

    // Waits until the raw output (not the screen) contains `bytes`, e.g. an escape sequence,
    // at or after offset `from` of output(): output().size() taken before a send makes it
    // wait for what the program writes after that.
    bool wait_for_output(std::string_view bytes, int timeout_ms = 5000, std::size_t from = 0);
    // The pty's terminal modes now, and as they were when the program started.
    termios modes() const;
    const termios& initial_modes() const;
    // The rows the screen shows, exactly as the emulator holds them (for failure messages).
    std::string dump() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The flags that matter for "the terminal is left as it was found", as `stty` names them:
// "icanon -echo isig ...". Two snapshots compare equal exactly when these flags match.
std::string describe_modes(const termios& t);
// The names of the flags that differ between two snapshots ("" when none), e.g. "-icanon -echo".
std::string mode_changes(const termios& before, const termios& after);

}  // namespace harness
