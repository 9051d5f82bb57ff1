// A rescan opens the drive's folder once: when the folder is renamed away and another put at its
// name while the scan runs, the scan goes on in the folder it opened and its database and index
// are written there, never into the folder that took the name. Through the qdx program, held
// still (SIGSTOP) right after it said it scans.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;

TEST(DriveFolderSwap, ScanAndWriteStayWithTheFolderOpened) {
    harness::TempDir tmp;
    for (int a = 0; a < 20; ++a) {
        const std::string top = tmp.mkdir("drive/d" + std::to_string(a));
        for (int b = 0; b < 200; ++b) ::mkdir((top + "/e" + std::to_string(b)).c_str(), 0755);
    }
    const std::string drive = harness::real_path(tmp.path() + "/drive");
    const std::string other = tmp.mkdir("other/theirs");  // what takes the drive's name
    const std::vector<std::string> env = harness::base_environment(
        tmp.path(), {{"KESTRUNE_DRIVES", "c=" + drive}, {"XDG_CACHE_HOME", tmp.path() + "/cache"}});
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        if (::chdir(tmp.path().c_str()) != 0) ::_exit(127);
        char* argv[] = {const_cast<char*>(QDX_BIN), const_cast<char*>("c:"), nullptr};
        ::execve(QDX_BIN, argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[256];
    while (said.find("Scanning drive C") == std::string::npos) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::kill(pid, SIGSTOP);
    ASSERT_NE(said.find("Scanning drive C"), std::string::npos) << said;
    ASSERT_EQ(::rename(drive.c_str(), (tmp.path() + "/moved").c_str()), 0);
    ASSERT_EQ(::rename((tmp.path() + "/other").c_str(), drive.c_str()), 0);
    ::kill(pid, SIGCONT);
    while (::read(out[0], buf, sizeof buf) > 0) {}
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_FALSE(fs::exists(drive + "/QDX_DAT"));
    EXPECT_FALSE(fs::exists(drive + "/QDX_DAT.idx"));
    const std::string db = harness::read_file(tmp.path() + "/moved/QDX_DAT");
    EXPECT_NE(db.find("/d19/e199\n"), std::string::npos);
    EXPECT_EQ(db.find("theirs"), std::string::npos);
    EXPECT_TRUE(fs::exists(tmp.path() + "/moved/QDX_DAT.idx"));
}
