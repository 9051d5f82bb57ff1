// Tilde expansion, the executable search and process kill.
#include "interp/tilde.h"
#include "interp/kill.h"
#include "interp/path_search.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "base/util.h"
#include "tests/harness/run_shell.h"

namespace {

struct Captured {
    std::string out, err;
};

// Runs f with both streams redirected and returns what it wrote. The flush before the redirect
// sends text already buffered to the real stdout, so that it cannot turn up in c.out. The result
// of f is dropped, which is why callers that need a value assign it inside the lambda.
template <class F>
Captured capture(F f) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    f();
    std::fflush(stdout);
    Captured c;
    c.out = ::testing::internal::GetCapturedStdout();
    c.err = ::testing::internal::GetCapturedStderr();
    return c;
}

class Tilde : public ::testing::Test {
protected:
    void SetUp() override {
        const char* h = std::getenv("HOME");
        // Copied at once, since a later setenv may invalidate the pointer getenv returned.
        if (h) saved_ = h;
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // No value means HOME was unset, which TearDown must tell apart from HOME set to an empty
    // string.
    std::optional<std::string> saved_;
};

TEST_F(Tilde, Expansion) {
    struct Case {
        const char* home;  // nullptr: unset
        std::string in, out;
        bool complains;
    } cases[] = {
        {"/home/me", "cd ~", "cd /home/me/", false},
        {"/home/me", "dir ~/src", "dir /home/me/src", false},
        {"/home/me", "cp x ~kes-no-such-user", "cp x ~kes-no-such-user", false},   // no such user
        {nullptr, "cp x ~kes-no-such-user/f", "cp x ~kes-no-such-user/f", false},  // HOME not needed
        {"/home/me", "~", "/home/me/", false},
        {"/home/me", "copy ~\\a ~/b", "copy /home/me\\a /home/me/b", false},
        {"/home/me", "a~b", "a~b", false},
        {"/home/me", "file~", "file~", false},
        {"/home/me", "x ~", "x /home/me/", false},
        {"/", "cd ~", "cd /", false},  // a home that ends in a separator
        {"/home/me/", "cd ~/x", "cd /home/me//x", false},
        {nullptr, "file~", "file~", false},  // HOME is not even asked for
        {nullptr, "no tilde", "no tilde", false},
        {nullptr, "cd ~", "cd ~", true},
        {nullptr, "a~b", "a~b", true},
        {"", "cd ~", "cd ~", true},  // an empty HOME is no home
    };
    for (const Case& c : cases) {
        if (c.home) {
            ::setenv("HOME", c.home, 1);
        } else {
            ::unsetenv("HOME");
        }
        std::string got;
        const Captured io = capture([&] { got = expand_tildes(c.in); });
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_EQ(io.err, c.complains ? "Cannot process ~ - HOME undefined\n" : "") << c.in;
    }
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(expand_tildes(std::string(3000, 'x') + " ~"), std::string(3000, 'x') + " /h/");  // never cut
}

TEST_F(Tilde, UserNameIsThatUsersHome) {
    const struct passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    const std::string user = me->pw_name, dir = me->pw_dir;
    struct Case {
        const char* home;
        std::string in, out;
        bool complains;
    } cases[] = {
        {"/h", "cp x ~" + user, "cp x " + dir, false},
        {"/h", "ls ~" + user + "/a ~/b", "ls " + dir + "/a /h/b", false},
        {"/h", "x~" + user, "x~" + user, false},                       // not at the start of a word
        {nullptr, "cd ~" + user + "\\d", "cd " + dir + "\\d", false},  // HOME is not asked for
        {nullptr, "~ ~" + user, "~ " + dir, true},                     // the plain tilde stays
    };
    for (const Case& c : cases) {
        if (c.home) {
            ::setenv("HOME", c.home, 1);
        } else {
            ::unsetenv("HOME");
        }
        std::string got;
        const Captured io = capture([&] { got = expand_tildes(c.in); });
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_EQ(io.err, c.complains ? "Cannot process ~ - HOME undefined\n" : "") << c.in;
    }
}

// Makes a temporary directory the current one and PATH exactly bin1 followed by bin2, so that
// programs installed on the machine cannot affect a result.
class Locate : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = get_cwd();
        if (const char* p = std::getenv("PATH")) old_path_ = p;
        // Symbolic links are resolved because the expected paths are compared as plain strings
        // with the ones the search reports.
        cwd_ = real(here_.path());
        ASSERT_EQ(::chdir(cwd_.c_str()), 0);
        bin1_ = real(here_.mkdir("bin1"));
        bin2_ = real(here_.mkdir("bin2"));
        ::setenv("PATH", (bin1_ + ":" + bin2_).c_str(), 1);
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(old_cwd_.c_str()), 0);
        ::setenv("PATH", old_path_.c_str(), 1);
    }
    // The path must exist: realpath returns null otherwise, and a std::string cannot be built from
    // that. The buffer it allocates is copied and then freed.
    static std::string real(const std::string& p) {
        char* r = ::realpath(p.c_str(), nullptr);
        std::string out = r;
        std::free(r);
        return out;
    }
    // The path must begin with here_.path() as spelled there, because that prefix and its slash
    // are cut off by length: with "/tmp/t" as the root, "/tmp/t/bin2/tool" becomes "bin2/tool".
    // The resolved bin1_ and bin2_ may have another length, so callers don't build on them.
    void program(const std::string& path, mode_t mode = 0755) {
        here_.file(path.substr(here_.path().size() + 1), "#!/bin/sh\n");
        ::chmod(path.c_str(), mode);
    }
    // Takes the name by value because the search writes the full path back into its argument.
    static std::string found(std::string name) {
        return locate_pathed_executable(name) ? name : std::string("(none)");
    }
    harness::TempDir here_;
    std::string old_cwd_, old_path_, cwd_, bin1_, bin2_;
};

TEST_F(Locate, SearchOrder) {
    program(here_.path() + "/bin2/tool");
    EXPECT_EQ(found("tool"), bin2_ + "/tool");
    // Every PATH directory is searched for one form before any is searched for the next.
    program(here_.path() + "/bin1/tool.exe");
    EXPECT_EQ(found("tool"), bin2_ + "/tool");
    // The better extension sits in the later directory: app.exe in bin2 must beat app.cmd in bin1,
    // so .exe is tried in both directories before .cmd.
    program(here_.path() + "/bin2/app.exe");
    program(here_.path() + "/bin1/app.cmd");
    EXPECT_EQ(found("app"), bin2_ + "/app.exe");
    // The current directory is searched only where PATH names it: a program planted there,
    // with or without an extension, is not what runs.
    program(here_.path() + "/tool");
    program(here_.path() + "/Tool.COM");
    EXPECT_EQ(found("tool"), bin2_ + "/tool");
    EXPECT_EQ(found("Tool.COM"), "(none)");
    // A name with a "/" is used as it stands, keeping its case, and gets no extension.
    EXPECT_EQ(found("./Tool.COM"), cwd_ + "/Tool.COM");
    EXPECT_EQ(found("bin2/app.exe"), cwd_ + "/bin2/app.exe");
    EXPECT_EQ(found("bin2/app"), "(none)");
    EXPECT_EQ(found(bin2_ + "/tool"), bin2_ + "/tool");
}

TEST_F(Locate, WhatDoesNotCount) {
    program(here_.path() + "/bin1/plain", 0644);     // no execute permission, with or without
    program(here_.path() + "/bin1/data.exe", 0644);  // an extension
    EXPECT_EQ(found("plain"), "(none)");
    EXPECT_EQ(found("data"), "(none)");
    EXPECT_EQ(found("data.exe"), "(none)");
    here_.mkdir("bin1/dirname");  // a directory is no program
    EXPECT_EQ(found("dirname"), "(none)");
    program(here_.path() + "/bin1/nested/deep");
    EXPECT_EQ(found("nested/deep"), "(none)");  // a name with a directory is not searched for
    EXPECT_EQ(found(""), "(none)");
    program(here_.path() + "/bin2/x.exe");
    EXPECT_EQ(found("x.exe"), bin2_ + "/x.exe");  // an extension given: tried as it is
    EXPECT_EQ(found("X.EXE"), "(none)");          // names keep their case
}

TEST_F(Locate, AnEmptyPathEntryIsTheCurrentDirectory) {
    ::setenv("PATH", (bin1_ + "::" + bin2_).c_str(), 1);
    ::mkdir((cwd_ + "/w").c_str(), 0755);
    // The program goes into w, which PATH does not name, so only the empty entry between the two
    // colons can lead to it.
    ASSERT_EQ(::chdir((cwd_ + "/w").c_str()), 0);
    program(here_.path() + "/w/prog");
    EXPECT_EQ(found("prog"), cwd_ + "/w/prog");
}

TEST(Kill, ParsesAndRefusesWhatWouldSignalMoreThanOneProcess) {
    const std::string invalid =
        "Invalid PID! Use the Linux command \"ps -e\" to get a list of running processes.\n";
    // To kill(2), 0 means the caller's process group and -1 every process it may signal.
    // 4294967297 is 2^32 + 1 and would become process 1 if cut to 32 bits; the longer number
    // overflows 64 bits too.
    for (const char* arg : {"abc", "0", "-1", "-0x1", "0X1F", "99999999999999999999", "4294967297", ""}) {
        EXPECT_EQ(capture([&] { kill_process(arg); }).out, invalid) << arg;
    }
    // No such process: the same message.
    EXPECT_EQ(capture([] { kill_process("2147483646"); }).out, invalid);
}

TEST(Kill, EndsTheNamedProcessInDecimalOrHex) {
    // For a child with PID 4660 the arguments are "4660", "0x1234", "1234x" and "4660 trailing
    // words"; a trailing x marks hexadecimal just as the 0x prefix does.
    for (const char* form : {"%d", "0x%x", "%xx", "%d trailing words"}) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        char arg[64];
        std::snprintf(arg, sizeof arg, form, static_cast<int>(child));
        EXPECT_EQ(capture([&] { kill_process(arg); }).out, "Process successfully killed.\n") << form;
        int status = 0;
        // Sending a signal does not wait for its effect, so this blocks until the child is gone
        // and also reaps it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << form;
    }
}

}  // namespace
