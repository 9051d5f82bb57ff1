// The quick directory changer in a terminal: the chooser for several matches, the progress
// line, and Ctrl-C during a scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/harness/big_tree.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

harness::SessionOptions in_drive(const std::string& drive, const std::string& cache) {
    harness::SessionOptions o;
    o.cwd = drive;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive;
    o.env["XDG_CACHE_HOME"] = cache;
    return o;
}

bool screen_has_row(PtySession& s, const std::string& text) {
    return s.wait_until([&] {
        for (int r = 0; r < 25; ++r)
            if (s.row(r) == text) return true;
        return false;
    });
}

// Runs the program under test on one processor at the lowest priority while a busy thread holds
// that processor, so that a scan is surely still running when the interrupt arrives.
class SlowProcessor {
public:
    SlowProcessor() {
        CPU_ZERO(&all_);
        EXPECT_EQ(::sched_getaffinity(0, sizeof all_, &all_), 0);
        CPU_ZERO(&one_);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &all_)) {
                CPU_SET(cpu, &one_);
                break;
            }
    }
    ~SlowProcessor() { release(); }
    SlowProcessor(const SlowProcessor&) = delete;
    SlowProcessor& operator=(const SlowProcessor&) = delete;

    // The options back, with this process pinned to the one processor until hold(): the program
    // started with them inherits the pinning.
    const harness::SessionOptions& spawn(const harness::SessionOptions& o) {
        EXPECT_EQ(::sched_setaffinity(0, sizeof one_, &one_), 0);
        pinned_ = true;
        options_ = o;
        return options_;
    }
    // Once the program runs: unpin this process, lower the program, start the busy thread.
    void hold(pid_t pid) {
        unpin();
        EXPECT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19), 0);
        busy_ = true;
        hog_ = std::thread([this] {
            ::pthread_setaffinity_np(::pthread_self(), sizeof one_, &one_);
            while (busy_.load(std::memory_order_relaxed)) {}
        });
    }
    void release() {
        busy_ = false;
        if (hog_.joinable()) hog_.join();
        unpin();
    }

private:
    void unpin() {
        if (pinned_) {
            EXPECT_EQ(::sched_setaffinity(0, sizeof all_, &all_), 0);
        }
        pinned_ = false;
    }
    cpu_set_t all_{}, one_{};
    bool pinned_ = false;
    harness::SessionOptions options_;
    std::atomic<bool> busy_{false};
    std::thread hog_;
};

// Sends `command` (nothing for a program that scans by itself), waits until the scan has
// started, interrupts it and waits for "Aborted!"; the busy thread is stopped either way. A scan
// can still end before the interrupt reaches it on a loaded machine: that is reported as such, so
// the caller can try again on a fresh tree rather than fail on a race it does not test.
enum class Interrupted { kAborted, kFinishedFirst, kFailed };
Interrupted interrupt_scan(PtySession& s, SlowProcessor& slow, const std::string& command, std::string& why) {
    if (!command.empty()) s.send(command + "\r");
    const bool started = s.wait_for_output("Scanning drive C", 20000);
    s.send(keys::ctrl('c'));
    bool aborted = false, finished = false;
    if (started) {
        s.wait_until(
            [&] {
                aborted = s.output().find("Aborted!") != std::string::npos;
                finished = s.output().find("Done.") != std::string::npos;
                return aborted || finished;
            },
            20000);
    }
    slow.release();
    if (aborted) return Interrupted::kAborted;
    if (finished) return Interrupted::kFinishedFirst;
    why = (started ? "never aborted\n" : "never started\n") + s.dump();
    return Interrupted::kFailed;
}

// Runs `attempt` on fresh fixtures until one scan was interrupted while it ran (a few tries).
template <typename Attempt>
void with_an_interrupted_scan(Attempt attempt) {
    constexpr int kTries = 5;
    for (int i = 0; i < kTries; ++i) {
        if (attempt()) return;
        if (::testing::Test::HasFatalFailure()) return;
    }
    ADD_FAILURE() << "every scan ended before the interrupt reached it, " << kTries << " times";
}

// No database file in the drive's folder nor in the cache.
void expect_no_database(const std::string& drive) {
    for (const auto& e : std::filesystem::directory_iterator(drive))
        EXPECT_FALSE(e.is_regular_file()) << "left behind: " << e.path();
    EXPECT_FALSE(std::filesystem::exists(drive + "/cache/kestrune"));
}

}  // namespace

TEST(QdxTerminal, ChooserPicksOneOfSeveral) {
    harness::TempDir tmp;
    tmp.file("QDX_DAT", "/os2\n/os2/dll\n/tools/os2\n");
    tmp.mkdir("os2/dll");
    tmp.mkdir("tools/os2");
    const std::string drive = harness::real_path(tmp.path());
    PtySession s(in_drive(drive, drive + "/cache"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("qdx OS2\r");
    ASSERT_TRUE(s.wait_for(drive + "/tools/os2")) << s.dump();
    EXPECT_TRUE(s.alt_screen());
    EXPECT_EQ(s.screen().find(drive + "/os2/dll"), std::string::npos);  // not an exact match
    s.send(keys::Down);
    s.send(keys::Enter);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    s.send("cd\r");
    EXPECT_TRUE(screen_has_row(s, drive + "/tools/os2")) << s.dump();

    // Esc cancels: nothing happens, nothing is printed.
    s.send("qdx os2\r");
    ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
    s.send(keys::Esc);
    ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    ASSERT_TRUE(harness::next_line(s, "cd\r"));
    EXPECT_EQ(s.screen().find(drive + "/os2\n"), std::string::npos) << s.dump();
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(QdxTerminal, RescanShowsProgressAndDone) {
    harness::TempDir tmp;
    tmp.mkdir("a/b");
    const std::string drive = harness::real_path(tmp.path());
    PtySession s(in_drive(drive, drive + "/cache"));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("qdx c:\r");
    ASSERT_TRUE(s.wait_for("Done.")) << s.dump();
    EXPECT_TRUE(s.wait_for("Scanning drive C .. .  ."));
    // The file follows "Done.".
    std::string text;
    EXPECT_TRUE(s.wait_until([&] {
        std::ifstream in(drive + "/QDX_DAT");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !text.empty();
    }));
    EXPECT_EQ(text, "/a\n/a/b\n");
}

TEST(QdxTerminal, CtrlCAbortsTheScanWritesNothingAndTheShellGoesOn) {
    // "qdx c:" rescans; "qdx f3" finds no database and scans first, and once interrupted the
    // lookup goes on over the directories found so far (many are named f3: the chooser may
    // open). Either way no file is left on disk.
    // 8,000 directories: a scan long enough to be interrupted.
    const harness::BigTree tree;
    const std::string& drive = tree.path();
    for (const char* command : {"qdx c:", "qdx f3"}) {
        SCOPED_TRACE(command);
        with_an_interrupted_scan([&] {
            tree.clean();  // what the last try left
            SlowProcessor slow;
            PtySession s(slow.spawn(in_drive(drive, drive + "/cache")));
            EXPECT_TRUE(s.wait_for("]")) << s.dump();
            slow.hold(s.pid());
            std::string why;
            const Interrupted got = interrupt_scan(s, slow, command, why);
            EXPECT_NE(got, Interrupted::kFailed) << why;
            if (got != Interrupted::kAborted) return got == Interrupted::kFailed;
            EXPECT_TRUE(harness::handled(s));  // done with the interrupt: at the prompt or the chooser
            EXPECT_EQ(s.output().find("Done."), std::string::npos);
            if (s.alt_screen()) {
                // The chooser offers only directories that exist; Esc leaves the shell where it was.
                EXPECT_NE(s.screen().find("/f3"), std::string::npos) << s.dump();
                s.send(keys::Esc);
                EXPECT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
            }
            expect_no_database(drive);
            s.send("echo still here\r");
            EXPECT_TRUE(screen_has_row(s, "still here")) << s.dump();
            return true;
        });
    }
}

TEST(QdxTerminal, CtrlCStopsTheProgramsRescan) {
    const harness::BigTree tree;
    const std::string& drive = tree.path();
    with_an_interrupted_scan([&] {
        tree.clean();  // what the last try left
        harness::SessionOptions o = in_drive(drive, drive + "/cache");
        o.program = QDX_BIN;
        o.args = {"c:"};
        SlowProcessor slow;
        PtySession s(slow.spawn(o));
        slow.hold(s.pid());
        std::string why;
        const Interrupted got = interrupt_scan(s, slow, "", why);
        EXPECT_NE(got, Interrupted::kFailed) << why;
        if (got != Interrupted::kAborted) return got == Interrupted::kFailed;
        // It ends by the interrupt, as an interrupted program should, and leaves no database.
        EXPECT_EQ(s.wait_exit(), 128 + SIGINT) << s.dump();
        EXPECT_EQ(s.screen().find("Done."), std::string::npos);
        expect_no_database(drive);
        return true;
    });
}
