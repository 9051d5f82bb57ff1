// Writing a file into a folder opened once: the folder may be renamed or swapped for a link
// meanwhile and the file still lands in the folder that was opened; the new file has no name
// while it is written; a failed write leaves the old file and nothing beside it; what a killed
// writer left is recognised by its process id and goes with the next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "base/fd.h"
#include "base/util.h"
#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A process id that runs no process: a child that has been reaped.
pid_t gone_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST(ReplaceFileAt, WritesIntoTheFolderOpenedEvenAfterItWasSwapped) {
    harness::TempDir tmp;
    const std::string dir = tmp.mkdir("target");
    const std::string elsewhere = tmp.mkdir("elsewhere");
    const Fd folder = open_folder(dir);
    ASSERT_TRUE(folder.ok());
    // The folder is moved away and a link to another one put at its name.
    ASSERT_EQ(::rename(dir.c_str(), (tmp.path() + "/moved").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.c_str()), 0);
    ASSERT_TRUE(replace_file_at(folder.get(), "file", "text\n"));
    EXPECT_EQ(harness::read_file(tmp.path() + "/moved/file"), "text\n");
    EXPECT_TRUE(names_in(elsewhere).empty());

    // Names with a separator, or no name at all, are refused.
    for (const char* bad : {"", ".", "..", "a/b", "../file"}) {
        errno = 0;
        EXPECT_FALSE(replace_file_at(folder.get(), bad, "x")) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
    EXPECT_EQ(names_in(tmp.path() + "/moved"), std::set<std::string>{"file"});
}

TEST(ReplaceFileAt, NewFileIsUnnamedWhileWrittenAndAFailureLeavesTheOldOne) {
    harness::TempDir tmp;
    const std::string old = tmp.file("db", "old\n");
    const Fd folder = open_folder(tmp.path());
    std::set<std::string> seen_while_writing;
    ASSERT_TRUE(replace_file_at_by(folder.get(), "db", [&](int fd) {
        seen_while_writing = names_in(tmp.path());
        return ::write(fd, "new\n", 4) == 4;
    }));
    EXPECT_EQ(seen_while_writing, std::set<std::string>{"db"});
    EXPECT_EQ(harness::read_file(old), "new\n");

    // A fill that gives up: the old file as it was, nothing beside it, the fill's error.
    EXPECT_FALSE(replace_file_at_by(folder.get(), "db", [](int fd) {
        errno = ENOSPC;
        return ::write(fd, "half", 4) < 0;
    }));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(harness::read_file(old), "new\n");
    EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{"db"});
}

TEST(ReplaceFileAt, WithheldBitsAreNeverSet) {
    harness::TempDir tmp;
    const mode_t old_mask = ::umask(002);
    const Fd folder = open_folder(tmp.path());
    const std::string path = tmp.path() + "/db";
    struct stat st {};
    ASSERT_TRUE(replace_file_at(folder.get(), "db", "a\n"));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    // Not even from a file of the caller's own that had them.
    ASSERT_TRUE(replace_file_at(folder.get(), "db", "b\n", Ownership::Writer, S_IWGRP | S_IWOTH));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ::umask(old_mask);
}

// A temporary file named by a writer that no longer runs goes at once; one whose writer still
// runs stays until it is old; someone else's, and other names, stay.
TEST(ReplaceFileAt, TemporaryFilesOfWritersThatAreGoneGoAtOnce) {
    harness::TempDir tmp;
    const auto age = [](const std::string& p, int seconds) {
        const timeval t[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ::utimes(p.c_str(), t);
        return p;
    };
    const std::string dead = std::to_string(gone_pid());
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        int age_seconds;
        bool removed;
    } cases[] = {
        {".db." + dead + ".a1B2c3", 0, true},       // its writer is gone
        {".db." + alive + ".a1B2c3", 0, false},     // its writer may still be at work
        {".db." + alive + ".d4E5f6", 120, true},    // too old for any write still running
        {".db.a1B2c3", 0, false},                   // a writer that did not say who it was
        {".db.g7H8i9", 120, true},                  // ... once old
        {".db." + dead + ".a1B2c", 0, false},       // not a temporary name of db
        {".db." + dead + ".a1B2c3d", 0, false},     //
        {".db.0" + dead + ".a1B2c3", 0, false},     //
        {".dbx." + dead + ".a1B2c3", 0, false},     // another file's
        {".db.idx." + dead + ".a1B2c3", 0, false},  // another file's, whose name begins alike
    };
    for (const Case& c : cases) age(tmp.file(c.name, "half"), c.age_seconds);
    const Fd folder = open_folder(tmp.path());
    ASSERT_TRUE(replace_file_at(folder.get(), "db", "whole\n"));
    const std::set<std::string> left = names_in(tmp.path());
    for (const Case& c : cases) EXPECT_EQ(left.count(c.name) == 0, c.removed) << c.name;
    EXPECT_EQ(left.count("db"), 1u);
}
