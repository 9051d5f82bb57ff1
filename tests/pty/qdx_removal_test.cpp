// Ctrl-C while a lookup takes the directories that are gone out of the database: the removal
// stops, the database stays as it was, and the shell (or the qdx program) goes on as after any
// interrupt. The removal is held at its turn by another writer, so the interrupt surely comes
// while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
namespace keys = harness::keys;

namespace {

// A process that holds a drive's writers' lock until it is destroyed.
class WriterLock {
public:
    explicit WriterLock(const std::string& path) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "L", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        held_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~WriterLock() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class QdxRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_.mkdir("keep/gone/x");
        drive_ = harness::real_path(tmp_.path());
        db_ = tmp_.file("QDX_DAT", kDb);
        lock_ = drive_ + "/.QDX_DAT.lock";
    }
    harness::SessionOptions options() const {
        harness::SessionOptions o;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = drive_ + "/cache";
        return o;
    }
    // Two matches are gone (with what lies below them), one is there.
    static constexpr const char* kDb =
        "/a\n/a/gone\n/a/gone/deep\n/b/gone\n/keep\n/keep/gone\n/keep/gone/x\n";

    harness::TempDir tmp_;
    std::string drive_, db_, lock_;
};

}  // namespace

TEST_F(QdxRemoval, CtrlCStopsItAndTheDatabaseStaysAsItWas) {
    {
        WriterLock other(lock_);
        ASSERT_TRUE(other.held());
        PtySession s(options());
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.send("qdx gone\r");
        ASSERT_TRUE(s.wait_for("Directory no longer exists: " + drive_ + "/b/gone")) << s.dump();
        s.send(keys::ctrl('c'));
        s.send("echo still here\r");
        ASSERT_TRUE(s.wait_for("still here")) << s.dump();
        EXPECT_EQ(s.output().find("another writer holds it"), std::string::npos) << s.dump();
        EXPECT_EQ(harness::read_file(db_), kDb);
        // Nothing was entered.
        s.send("cd\r");
        EXPECT_TRUE(s.wait_for_output(drive_ + "\r\n")) << s.dump();
        EXPECT_EQ(s.screen().find(drive_ + "/keep/gone\n"), std::string::npos) << s.dump();

        // The qdx program ends as the interrupt would, the file as it was.
        harness::SessionOptions o = options();
        o.program = QDX_BIN;
        o.args = {"gone"};
        PtySession q(o);
        ASSERT_TRUE(q.wait_for("Directory no longer exists: " + drive_ + "/b/gone")) << q.dump();
        q.send(keys::ctrl('c'));
        EXPECT_EQ(q.wait_exit(), 128 + SIGINT) << q.dump();
        EXPECT_EQ(harness::read_file(db_), kDb);
    }
    // Once nobody holds the turn, the next lookup takes them out and enters the one left.
    PtySession s(options());
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("qdx gone\r");
    s.send("cd\r");
    EXPECT_TRUE(s.wait_for_output(drive_ + "/keep/gone\r\n")) << s.dump();
    EXPECT_EQ(harness::read_file(db_), "/a\n/keep\n/keep/gone\n/keep/gone/x\n");
}
