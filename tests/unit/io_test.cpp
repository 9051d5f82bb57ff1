// Reads and writes that go on where a signal or a short transfer stopped them: a pipe fed or
// drained in small pieces while signals interrupt the other end's system calls. And a file
// written as a stream of pieces in large writes, each write seen whole on a socket that keeps
// the writes apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "base/io.h"
#include "tests/harness/run_shell.h"

namespace {

std::atomic<int> g_signals{0};
void count_signal(int) { g_signals.fetch_add(1); }

// SIGUSR1 counted, without SA_RESTART, so that it interrupts a blocked read or write: the
// caller sees EINTR, or a short count when some bytes had gone already.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction sa {};
        sa.sa_handler = count_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(SIGUSR1, &sa, &old_);
        g_signals = 0;
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &old_, nullptr); }

private:
    struct sigaction old_ {};
};

struct Pipe {
    Fd r, w;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            r.reset(fds[0]);
            w.reset(fds[1]);
        }
    }
};

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

}  // namespace

// The writer blocks on a full pipe, is interrupted there before any byte of its write went
// (EINTR), then again and again while a slow reader drains the pipe (short writes): every
// byte arrives, once and in order.
TEST(Io, WriteAllGoesOnAfterSignalsAndShortWrites) {
    const InterruptingSignal sig;
    Pipe p;
    ASSERT_TRUE(p.r.ok());
    // Full before the write starts.
    ASSERT_EQ(::fcntl(p.w.get(), F_SETFL, O_NONBLOCK), 0);
    std::string before;
    for (char c = 'A'; ::write(p.w.get(), &c, 1) == 1; c = c == 'Z' ? 'A' : static_cast<char>(c + 1))
        before += c;
    ASSERT_EQ(::fcntl(p.w.get(), F_SETFL, 0), 0);
    const std::string data = pattern(4 << 20);
    const pthread_t writer = ::pthread_self();
    std::string got;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(writer, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        char buf[8192];
        for (int i = 0;; ++i) {
            if (i % 4 == 0) ::pthread_kill(writer, SIGUSR1);
            const ssize_t n = ::read(p.r.get(), buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
    });
    std::size_t written = 0;
    const bool ok = write_all(p.w.get(), data, &written);
    p.w.reset();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(written, data.size());
    EXPECT_GT(g_signals.load(), 1);
    EXPECT_EQ(got.size(), before.size() + data.size());
    EXPECT_TRUE(got == before + data);
}

// A write that fails says so, with the system's reason, and how much went out before it.
TEST(Io, WriteAllReportsWhatWentOutBeforeAFailure) {
    Pipe full;
    ASSERT_TRUE(full.r.ok());
    ASSERT_EQ(::fcntl(full.w.get(), F_SETFL, O_NONBLOCK), 0);
    const auto room = static_cast<std::size_t>(::fcntl(full.w.get(), F_GETPIPE_SZ));
    Pipe closed;
    closed.r.reset();
    const Fd dev_full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(dev_full.ok());
    const sighandler_t old_pipe = ::signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* what;
        int fd;
        std::size_t size;
        int err;
        std::size_t written;
    } cases[] = {
        {"a pipe that takes no more", full.w.get(), room + 4096, EAGAIN, room},
        {"a pipe without a reader", closed.w.get(), 10, EPIPE, 0},
        {"a full disk", dev_full.get(), 10, ENOSPC, 0},
    };
    for (const Case& c : cases) {
        const std::string data = pattern(c.size);
        std::size_t written = 12345;
        errno = 0;
        EXPECT_FALSE(write_all(c.fd, data, &written)) << c.what;
        EXPECT_EQ(errno, c.err) << c.what;
        EXPECT_EQ(written, c.written) << c.what;
    }
    ::signal(SIGPIPE, old_pipe);
    std::size_t written = 1;
    EXPECT_TRUE(write_all(full.r.get(), "", &written));  // nothing to write: not even a call
    EXPECT_EQ(written, 0u);
}

// Reads of a pipe fed piece by piece, with the reader interrupted while it waits: read_full
// gathers the pieces up to the size asked for or the end, read_some returns what one read
// gets, and neither gives up on a signal.
TEST(Io, ReadsGatherPiecesAndGoOnAfterSignals) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::size_t size;
        std::string full;  // what read_full returns
    } cases[] = {
        {"pieces joined", {"ab", "c", "defg"}, 7, "abcdefg"},
        {"the size reached first", {"abc", "def"}, 4, "abcd"},
        {"the end reached first", {"ab", "c"}, 10, "abc"},
        {"nothing before the end", {}, 4, ""},
    };
    const InterruptingSignal sig;
    for (const Case& c : cases) {
        for (const bool some : {false, true}) {
            Pipe p;
            ASSERT_TRUE(p.r.ok());
            g_signals = 0;
            const pthread_t reader = ::pthread_self();
            std::thread writer([&] {
                for (std::size_t i = 0; i <= c.pieces.size(); ++i) {
                    // The reader waits in its read by now: each signal interrupts it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ::pthread_kill(reader, SIGUSR1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    if (i < c.pieces.size()) {
                        EXPECT_TRUE(write_all(p.w.get(), c.pieces[i]));
                    }
                }
                p.w.reset();
            });
            std::string buf(c.size + 1, '\0');
            const ssize_t n =
                some ? read_some(p.r.get(), buf.data(), c.size) : read_full(p.r.get(), buf.data(), c.size);
            writer.join();
            EXPECT_GT(g_signals.load(), 0) << c.what;
            ASSERT_GE(n, 0) << c.what << (some ? " (read_some)" : "");
            const std::string got = buf.substr(0, static_cast<std::size_t>(n));
            if (!some) {
                EXPECT_EQ(got, c.full) << c.what;
            } else {
                // One read: the first piece at least, unless there is none (pieces that came
                // meanwhile may be in it too).
                EXPECT_EQ(c.full.substr(0, got.size()), got) << c.what;
                EXPECT_EQ(got.empty(), c.pieces.empty()) << c.what;
            }
        }
    }
}

// The forms with an offset read there and leave the descriptor's own offset alone.
TEST(Io, ReadsAtAnOffset) {
    harness::TempDir d;
    const Fd fd(::open(d.file("f", "0123456789").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.ok());
    char buf[16] = {};
    EXPECT_EQ(read_full(fd.get(), buf, 4, 3), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(read_full(fd.get(), buf, 8, 6), 4);  // the file ends first
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(read_some(fd.get(), buf, 2, 10), 0);
    EXPECT_TRUE(read_exactly(fd.get(), buf, 10, 0));
    EXPECT_FALSE(read_exactly(fd.get(), buf, 5, 6));
    errno = 0;
    EXPECT_EQ(read_some(fd.get(), buf, 2, -1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    EXPECT_EQ(read_some(fd.get(), buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "012");
    errno = 0;
    EXPECT_EQ(read_full(-1, buf, 3), -1);
    EXPECT_EQ(errno, EBADF);
}

namespace {

// The writes made to one end of a socket pair that keeps each write a message of its own.
struct Messages {
    Fd mine, theirs;
    Messages() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0) {
            mine.reset(fds[0]);
            theirs.reset(fds[1]);
        }
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        if (::fcntl(theirs.get(), F_SETFL, O_NONBLOCK) != 0) ADD_FAILURE() << "no O_NONBLOCK";
        char buf[4096];
        for (ssize_t n; (n = ::recv(theirs.get(), buf, sizeof buf, 0)) > 0;) out.emplace_back(buf, n);
        return out;
    }
};

int g_stop_after = 0;
bool stop_soon() { return g_stop_after-- <= 0; }

}  // namespace

// Pieces are gathered up to the chunk and go out in order, one write a chunk at the most; a
// piece of a chunk or more goes out as it is, after what was gathered before it.
TEST(ChunkWriter, GathersPiecesIntoWritesOfAChunkAtTheMost) {
    struct Case {
        const char* what;
        std::size_t chunk;
        std::vector<std::string> pieces;
        std::vector<std::string> writes;
    } cases[] = {
        {"small pieces", 8, {"abc", "def", "gh", "ij"}, {"abcdefgh", "ij"}},
        {"a piece that would not fit", 8, {"abcdef", "ghi"}, {"abcdef", "ghi"}},
        {"a piece larger than a chunk", 8, {"ab", "cdefghijkl", "m"}, {"ab", "cdefghijkl", "m"}},
        {"only large pieces", 4, {"abcd", "efghij"}, {"abcd", "efghij"}},
        {"nothing", 8, {}, {}},
        {"empty pieces", 8, {"", "a", ""}, {"a"}},
    };
    for (const Case& c : cases) {
        Messages m;
        ASSERT_TRUE(m.mine.ok());
        ChunkWriter w(m.mine.get(), c.chunk);
        for (const std::string& p : c.pieces) w.put(p);
        EXPECT_TRUE(w.finish()) << c.what;
        EXPECT_EQ(m.take(), c.writes) << c.what;
    }
}

// The first failure stands: nothing put after it is written, and finish says why. A stop
// asked for before a write gives the file up with EINTR, what went before it written.
TEST(ChunkWriter, TheFirstFailureStandsAndAStopEndsTheFile) {
    const Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.ok());
    ChunkWriter on_full(full.get(), 4);
    on_full.put("abc");
    EXPECT_FALSE(on_full.failed());
    on_full.put("defgh");
    EXPECT_TRUE(on_full.failed());
    errno = 0;
    EXPECT_FALSE(on_full.finish());
    EXPECT_EQ(errno, ENOSPC);

    Messages m;
    ASSERT_TRUE(m.mine.ok());
    g_stop_after = 1;  // the first write goes, the second is stopped
    ChunkWriter stopped(m.mine.get(), 4, stop_soon);
    for (const char* p : {"ab", "cd", "ef", "gh", "ij"}) stopped.put(p);
    errno = 0;
    EXPECT_FALSE(stopped.finish());
    EXPECT_EQ(errno, EINTR);
    EXPECT_EQ(m.take(), std::vector<std::string>{"abcd"});

    // A failure in the last write only.
    Pipe late;
    ChunkWriter last(late.w.get(), 4);
    last.put("abcd");
    last.put("e");
    EXPECT_FALSE(last.failed());
    late.r.reset();
    const sighandler_t old_pipe = ::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    EXPECT_FALSE(last.finish());
    EXPECT_EQ(errno, EPIPE);
    ::signal(SIGPIPE, old_pipe);
}
