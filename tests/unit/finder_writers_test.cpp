// Writers of one directory database side by side: shells entering new directories at once lose
// none of them, a writer killed while it holds the lock blocks nobody, one that holds it too long
// is reported and changes nothing, a lookup never waits for a writer, and a writer killed while
// it writes leaves no temporary file behind. Through the real programs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace {

// A process that holds locks of a file until it is killed: the writers' lock, or, for
// `as_reader`, run as another user, every lock that a user who may only read the file can take.
class LockHolder {
public:
    explicit LockHolder(const std::string& path, bool as_reader = false) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            if (as_reader && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
            const int fd = ::open(path.c_str(), as_reader ? O_RDONLY : O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            if (as_reader && ::fcntl(fd, F_OFD_SETLK, &fl) != 0) ::_exit(1);
            if (::write(ready[1], "L", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        locked_ = ::read(ready[0], &c, 1) == 1;  // waits until the lock is held
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }
    bool locked() const { return locked_; }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

class FinderWriters : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_.mkdir("drive/old");
        drive_ = harness::real_path(tmp_.path() + "/drive");
        db_ = tmp_.file("drive/QDX_DAT", "/old\n");
        lock_ = drive_ + "/.QDX_DAT.lock";
    }
    harness::RunOptions options() const {
        harness::RunOptions o;
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        o.timeout_ms = 50000;
        return o;
    }
    std::set<std::string> lines() const {
        std::set<std::string> out;
        std::istringstream in(harness::read_file(db_));
        for (std::string line; std::getline(in, line);) out.insert(line);
        return out;
    }

    harness::TempDir tmp_;
    std::string drive_, db_, lock_;
};

}  // namespace

TEST_F(FinderWriters, ShellsEnteringNewDirectoriesAtOnceLoseNone) {
    constexpr int kShells = 8;
    constexpr int kEach = 250;
    std::vector<std::string> inputs(kShells);
    std::set<std::string> want = {"/old"};
    for (int s = 0; s < kShells; ++s) {
        for (int i = 0; i < kEach; ++i) {
            const std::string dir = "s" + std::to_string(s) + "/n" + std::to_string(i);
            tmp_.mkdir("drive/" + dir);
            inputs[s] += "cd " + drive_ + "/" + dir + "\n";
            want.insert("/" + dir);  // its parent is never entered, so never added
        }
    }
    std::vector<std::future<harness::RunResult>> shells;
    for (int s = 0; s < kShells; ++s)
        shells.push_back(
            std::async(std::launch::async, [&, s] { return harness::run_shell(inputs[s], options()); }));
    for (auto& f : shells) {
        const harness::RunResult r = f.get();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    const std::set<std::string> got = lines();
    EXPECT_EQ(got.size(), want.size());
    std::vector<std::string> missing;
    for (const std::string& w : want)
        if (!got.count(w)) missing.push_back(w);
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << missing.front();
}

// The kernel drops a lock with the process that held it: nothing of a killed writer is left in
// the way of the next one.
TEST_F(FinderWriters, WriterKilledWhileHoldingTheLockBlocksNobody) {
    tmp_.mkdir("drive/new");
    LockHolder holder(lock_);
    ASSERT_TRUE(holder.locked());
    holder.kill();
    const auto r = harness::run_shell("cd new\n", options());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(), (std::set<std::string>{"/old", "/new"}));
}

// A writer that holds the lock past the wait (stopped, say): the addition is given up with a
// message, the database stays as it was and the shell goes on. A lookup meanwhile reads at once.
TEST_F(FinderWriters, LockHeldTooLongIsReportedAndLookupsDoNotWait) {
    tmp_.mkdir("drive/new");
    LockHolder holder(lock_);
    ASSERT_TRUE(holder.locked());

    harness::RunOptions o = options();
    o.program = QDX_BIN;
    o.args = {"old"};
    o.timeout_ms = 3000;  // well below the writers' wait: a lookup must not wait at all
    const auto look = harness::run_shell("", o);
    EXPECT_FALSE(look.timed_out);
    EXPECT_EQ(look.status, 0);
    EXPECT_EQ(look.out, drive_ + "/old\n");

    const auto r = harness::run_shell("cd new\necho after\n", options());
    EXPECT_EQ(r.err, "directory database of drive C not written: " + db_ + ": another writer holds it\n");
    EXPECT_NE(r.out.find("\nafter\n"), std::string::npos) << r.out;
    EXPECT_EQ(harness::read_file(db_), "/old\n");
}

// A user who may only read the database takes every lock that allows and holds it: the writers
// are not held up.
TEST_F(FinderWriters, UserWhoMayOnlyReadCannotHoldUpWriters) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    tmp_.mkdir("drive/new");
    for (const std::string& p : {tmp_.path(), drive_}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(db_.c_str(), 0644), 0);
    LockHolder reader(db_, true);
    ASSERT_TRUE(reader.locked());
    const auto r = harness::run_shell("cd new\n", options());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(lines(), (std::set<std::string>{"/old", "/new"}));
}

// A scan killed while it writes (the moment a temporary name shows, if one ever does) leaves
// nothing that the next write does not take away at once.
TEST_F(FinderWriters, ScanKilledWhileWritingLeavesNoTemporaryFiles) {
    for (int a = 0; a < 10; ++a) {
        const std::string top = tmp_.mkdir("drive/d" + std::to_string(a));
        for (int b = 0; b < 500; ++b) ::mkdir((top + "/e" + std::to_string(b)).c_str(), 0755);
    }
    const auto temps = [&] {
        std::vector<std::string> found;
        for (const std::string& dir : {drive_, tmp_.path() + "/cache/kestrune"}) {
            DIR* d = ::opendir(dir.c_str());
            if (!d) continue;
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind(".QDX_DAT", 0) == 0 && name.find(".lock") == std::string::npos)
                    found.push_back(dir + "/" + name);
            }
            ::closedir(d);
        }
        return found;
    };
    const std::vector<std::string> env = harness::base_environment(
        tmp_.path(), {{"KESTRUNE_DRIVES", "c=" + drive_}, {"XDG_CACHE_HOME", tmp_.path() + "/cache"}});
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    constexpr int kPollMs = 20;  // between two looks whether the scan has ended
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, drive_.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    ::mkdir((tmp_.path() + "/cache").c_str(), 0700);
    ::mkdir((tmp_.path() + "/cache/kestrune").c_str(), 0700);
    ASSERT_GE(::inotify_add_watch(watch, (tmp_.path() + "/cache/kestrune").c_str(), IN_CREATE | IN_MOVED_TO),
              0);
    int killed = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            if (::chdir(drive_.c_str()) != 0) ::_exit(127);
            char* argv[] = {const_cast<char*>(QDX_BIN), const_cast<char*>("c:"), nullptr};
            ::execve(QDX_BIN, argv, envp.data());
            ::_exit(127);
        }
        // Killed at the first temporary name that shows, or left to finish.
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            bool temp = false;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = e->len ? e->name : "";
                temp = temp || (name.rfind(".QDX_DAT", 0) == 0 && name.find(".lock") == std::string::npos);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            if (!temp) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ++killed;
            break;
        }
    }
    const auto r = harness::run_shell("", [&] {
        harness::RunOptions o = options();
        o.program = QDX_BIN;
        o.args = {"c:"};
        return o;
    }());
    ::close(watch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(temps(), std::vector<std::string>{}) << killed << " of 10 killed while a temporary name showed";
}
