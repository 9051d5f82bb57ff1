// Ctrl-C during the shell's drive scan, in a real terminal: the scan ends with "Aborted!" on a
// progress row the terminal's own "^C" echo never reached, a key typed meanwhile reaches the
// next line instead of the row, and the terminal's echo comes back on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "tests/harness/big_tree.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

// A file under /proc, "" once the process is gone.
std::string proc_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

char state_of(pid_t pid) {
    const std::string text = proc_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

// Whether `sig` waits to be delivered to the process.
bool pending(pid_t pid, int sig) {
    const std::string status = proc_file("/proc/" + std::to_string(pid) + "/status");
    for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
        const std::size_t at = status.find(field);
        if (at == std::string::npos) continue;
        const unsigned long long mask = std::stoull(status.substr(at + std::strlen(field), 16), nullptr, 16);
        if ((mask >> (sig - 1)) & 1) return true;
    }
    return false;
}

harness::SessionOptions in_drive(const std::string& drive) {
    harness::SessionOptions o;
    o.cwd = drive;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive;
    o.env["XDG_CACHE_HOME"] = drive + "/cache";
    return o;
}

// Starts "qdx c:" and stops the shell while its scan runs (the keys typed then wait for it);
// false, once the shell is back at its prompt, when the scan ended first.
bool stopped_inside_scan(PtySession& s) {
    const std::size_t from = s.output().size();
    s.send("qdx c:\r");
    if (!s.wait_for_output("Scanning drive C", 20000, from)) return false;
    // Once the progress row is drawn: the cursor stands at its end, where an echo would land.
    const std::size_t started = s.output().find("Scanning drive C", from);
    if (!s.wait_until([&] { return s.output().find('\r', started) != std::string::npos; }, 20000))
        return false;
    s.signal(SIGSTOP);
    if (!s.wait_until([&] { return state_of(s.pid()) == 'T'; })) return false;
    if (s.output().find("Done.", started) == std::string::npos) return true;
    s.signal(SIGCONT);
    s.wait_until([&] { return s.row(s.cursor().row).ends_with("]"); });
    return false;
}

// Scans to try when one ends before the shell is stopped inside it.
constexpr int kTries = 10;

// A shell in a drive of 8,000 directories, stopped inside a scan of it; false when every try
// ended first.
bool stopped_inside_scan(PtySession& s, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (stopped_inside_scan(s)) return true;
    }
    return false;
}

// 8,000 directories: a scan that runs for a while.
struct Drive {
    harness::BigTree tree;
    const std::string& drive = tree.path();
};

TEST(ScanProgressRow, CtrlCLeavesTheRowCleanAndTypedKeysReachTheNextLine) {
    const Drive d;
    PtySession s(in_drive(d.drive));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    const std::string prompt = "[" + d.drive + "]";
    // An interrupt that comes once the walk is over and its list is being saved lets the scan
    // end with "Done." (the shell may still hold that word back when it is stopped): that try
    // is over, and the next one begins.
    bool aborted = false;
    for (int i = 0; i < kTries; ++i) {
        ASSERT_TRUE(stopped_inside_scan(s, kTries))
            << "every scan ended before the shell could be stopped in it";
        // The terminal itself echoes what arrives while the shell is stopped, if it echoes. The
        // interrupt drops what was typed before it; the key after it waits for the next line.
        const std::size_t from = s.output().size();
        s.send(keys::ctrl('c'));
        ASSERT_TRUE(s.wait_until([&] { return pending(s.pid(), SIGINT); })) << s.dump();
        s.send("x");
        s.signal(SIGCONT);
        ASSERT_TRUE(s.wait_until([&] {
            return s.output().find("Aborted!", from) != std::string::npos ||
                   s.output().find("Done.", from) != std::string::npos;
        })) << s.dump();
        aborted = s.output().find("Aborted!", from) != std::string::npos;
        if (aborted) break;
        ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor().row) == prompt + "x"; })) << s.dump();
        s.send(keys::Backspace);
        ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor().row) == prompt; })) << s.dump();
    }
    ASSERT_TRUE(aborted) << "every interrupt came once the scan was saving its list\n" << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor().row).starts_with(prompt); })) << s.dump();
    // The echo would stand at the end of the progress row: "^" in its last column, the "C"
    // wrapped onto the next row (where "Aborted!" then covers it).
    EXPECT_EQ(s.screen().find('^'), std::string::npos) << s.dump();
    // The key typed during the scan is the next line's first character, not the row's.
    EXPECT_TRUE(s.wait_until([&] { return s.row(s.cursor().row) == prompt + "x"; })) << s.dump();
    s.send(keys::Backspace);
    s.send("stty -a | tr ' ;' '\\n\\n' | grep -E '^-?echo(ctl)?$' | tr '\\n' ' '; echo\r");
    EXPECT_TRUE(s.wait_until([&] {
        for (int r = 0; r < 25; ++r) {
            if (s.row(r) == "echo echoctl") return true;
        }
        return false;
    })) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

// A shell ended by a signal in the middle of a scan leaves the terminal echoing as before.
TEST(ScanProgressRow, TheEchoComesBackWhenTheShellEndsInsideAScan) {
    const Drive d;
    PtySession s(in_drive(d.drive));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    ASSERT_TRUE(stopped_inside_scan(s, kTries)) << "every scan ended before the shell could be stopped in it";
    s.signal(SIGTERM);
    s.signal(SIGCONT);
    EXPECT_NE(s.wait_exit(), -1) << s.dump();
    EXPECT_EQ(harness::mode_changes(s.initial_modes(), s.modes()), "");
}

}  // namespace
