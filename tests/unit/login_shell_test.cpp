// A login shell through the real program, with piped input: it takes the environment the
// profile builds before its first line, and a profile that fails or hangs costs one message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/login.h"
#include "tests/harness/run_shell.h"

using harness::read_file;
using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A HOME whose .profile is `profile`, with a program of its own in ~/bin.
struct Home {
    explicit Home(const std::string& profile) {
        dir.file(".profile", profile);
        const std::string tool = dir.file("bin/mytool", "#!/bin/sh\necho MYTOOL-RAN\n");
        ::chmod(tool.c_str(), 0755);
    }
    TempDir dir;
};

// How a login shell is asked for: "-l", "--login", KESTRUNE, or a name beginning with "-".
enum class Start { dash_l, long_option, variable, dash_name, plain };

RunOptions started(const Home& home, Start how, std::vector<std::string> args = {"-q"}) {
    RunOptions o;
    o.env["HOME"] = home.dir.path();
    o.env["KESTRUNE_HISTFILE"] = "";
    o.env["GONE"] = "still here";
    switch (how) {
    case Start::dash_l: args.insert(args.begin(), "-l"); break;
    case Start::long_option: args.insert(args.begin(), "--login"); break;
    case Start::variable: o.env["KESTRUNE"] = "-l"; break;
    case Start::dash_name: {
        // As login and sshd start it: argv[0] is "-kestrune".
        std::string words;
        for (const std::string& a : args) words += " " + a;
        o.program = "/bin/bash";
        args = {"-c", "exec -a -kestrune \"$0\"" + words, KESTRUNE_BIN};
        break;
    }
    case Start::plain: break;
    }
    o.args = std::move(args);
    return o;
}

constexpr const char kProfile[] =
    "echo FROM-PROFILE\n"
    "read line || true\n"  // standard input is not the shell's: nothing to read
    "echo \"PROFILE-READ [$line]\"\n"
    "export FOO='bar baz'\n"
    "PATH=\"$HOME/bin:$PATH\"\n"
    "unset GONE\n";

TEST(LoginShell, TheFirstLineSeesTheProfilesEnvironment) {
    const Home home(kProfile);
    const std::string input = "echo \"foo=$FOO gone=$GONE\"\nmytool\n";
    for (Start how : {Start::dash_l, Start::long_option, Start::variable, Start::dash_name}) {
        const auto r = run_shell(input, started(home, how));
        const std::string what = "start " + std::to_string(static_cast<int>(how));
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(r.err, "") << what;
        // The profile's output comes before the first prompt; its read got nothing.
        const std::size_t printed = r.out.find("FROM-PROFILE\nPROFILE-READ []\n");
        EXPECT_NE(printed, std::string::npos) << what << "\n" << r.out;
        EXPECT_LT(printed, r.out.find("echo \"foo=")) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("\nfoo=bar baz gone=\n"), std::string::npos) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("MYTOOL-RAN"), std::string::npos) << what << "\n" << r.out;
    }
    // Without a login, the profile is not read.
    const auto plain = run_shell(input, started(home, Start::plain));
    EXPECT_EQ(plain.out.find("FROM-PROFILE"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("\nfoo= gone=still here\n"), std::string::npos) << plain.out;
}

TEST(LoginShell, OptionsAndTheSettingsFileComeAfterTheProfile) {
    // KESTRUNE as the profile leaves it is read, and -x, -c and the settings file see its PATH
    // and variables.
    const Home home(std::string(kProfile) + "export KESTRUNE=-xmytool\n");
    home.dir.file(".config/kestrune/settings", "set FROMSETTINGS=[%FOO%]\n");
    const auto r = run_shell("echo $FROMSETTINGS\n", started(home, Start::dash_l));
    EXPECT_EQ(r.err, "");
    EXPECT_LT(r.out.find("FROM-PROFILE"), r.out.find("MYTOOL-RAN")) << r.out;
    EXPECT_NE(r.out.find("\n[bar baz]\n"), std::string::npos) << r.out;

    const auto c = run_shell("", started(home, Start::dash_l, {"-c", "echo \"c sees $FOO\""}));
    EXPECT_EQ(c.status, 0);
    EXPECT_NE(c.out.find("c sees bar baz"), std::string::npos) << c.out;
}

TEST(LoginShell, OptionsOfTheProfilesKestruneThatWouldEndTheShellArePassedOver) {
    // A login shell must come up: the user may have no other way in to mend the profile.
    struct Case {
        const char* variable;
        const char* err;
    };
    const std::vector<Case> cases = {
        {"--version", ": --version: passed over in a login shell's KESTRUNE\n"},
        {"--init=bash", ": --init: passed over in a login shell's KESTRUNE\n"},
        {"-q -c", ": option requires an argument -- 'c'\n"},
    };
    for (const Case& c : cases) {
        const Home home(std::string("export KESTRUNE='") + c.variable + "'\n");
        // Started as login starts it, with no argument after the variable's words.
        const auto r = run_shell("echo STILL-HERE\n", started(home, Start::dash_name, {}));
        EXPECT_EQ(r.status, 0) << c.variable;
        EXPECT_EQ(r.err, "-kestrune" + std::string(c.err)) << c.variable;
        EXPECT_NE(r.out.find("\nSTILL-HERE\n"), std::string::npos) << c.variable << "\n" << r.out;
    }
}

TEST(LoginShell, AProfileThatFailsIsOneMessageAndTheSessionGoesOn) {
    struct Case {
        const char* profile;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"export FOO=taken\nexit 3\n", "failed (status 3)"},
        {"export FOO=taken\nif then\n", "failed (status 2)"},
        {"export FOO=taken\nkill -TERM $$\n", "was ended by signal 15"},
        {"export FOO=taken\nexec 9>&-\n", "failed (status 2)"},
        {"export FOO=taken\nexit 0\n", "ended without reporting its environment"},
        {"export FOO=taken\nexec 9>/dev/null\n", "ended without reporting its environment"},
        // Held whole, this would take the memory; taken, no program could start.
        {"export FOO=taken\nhead -c 5000000 /dev/zero | tr '\\0' x >&9\n",
         "reported an environment of more than 4 MiB"},
    };
    for (const Case& c : cases) {
        const Home home(c.profile);
        const auto r = run_shell("echo \"after foo=$FOO\"\n", started(home, Start::dash_l));
        EXPECT_EQ(r.status, 0) << c.profile;
        EXPECT_EQ(count(r.err, "kestrune: the login profile"), 1u) << c.profile << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("kestrune: the login profile ") + c.message +
                             "; the environment stays as it was\n"),
                  std::string::npos)
            << c.profile << "\n"
            << r.err;
        EXPECT_NE(r.out.find("\nafter foo=\n"), std::string::npos) << c.profile << "\n" << r.out;
    }
}

// What the profile itself writes to the descriptor the environment comes on is not taken for
// variables; a value with a line feed comes through as it is.
TEST(LoginShell, WhatTheProfileWritesBesideTheEnvironmentIsNotTakenForIt) {
    const Home home(
        "export FOO=taken\n"
        "export NL='one\ntwo'\n"
        "echo PLANTED=x >&9\n"
        "printf 'junk\\0MORE=y\\0' >&9\n");
    const auto r = run_shell("sh -c 'env; printf \"[%s]\\n\" \"$NL\"'\n", started(home, Start::dash_l));
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\nFOO=taken\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nHOME=" + home.dir.path() + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[one\ntwo]\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("PLANTED"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MORE="), std::string::npos) << r.out;
}

// The profile runs unseen, as the user, perhaps root: with HOME in another user's folder (sudo
// -E), or a profile that someone else may write, it is not run at all.
TEST(LoginShell, AProfileThatSomeoneElseCouldHaveWrittenIsNotRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    struct Case {
        const char* what;
        bool other_owner;  // the home folder is another user's, else the profile is 0666
        const char* message;
    };
    const Case cases[] = {
        {"HOME in another user's folder", true,
         "' lies in folder '@', which belongs to another user: not run"},
        {"a profile anyone may write", false, "' can be written by anyone: not run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir marks;
        const Home home("export FOO=taken\ntouch " + marks.path() + "/RAN\n");
        const std::string profile = home.dir.path() + "/.profile";
        if (c.other_owner) {
            ASSERT_EQ(::chown(home.dir.path().c_str(), 65534, static_cast<gid_t>(-1)), 0);
        } else {
            ASSERT_EQ(::chmod(profile.c_str(), 0666), 0);
        }
        const auto r = run_shell("echo \"after foo=$FOO\"\n", started(home, Start::dash_l));
        std::string message = c.message;
        if (const std::size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, home.dir.path());
        EXPECT_NE(r.err.find("kestrune: the login profile '" + profile + message +
                             "; the environment stays as it was\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(count(r.err, "the login profile"), 1u) << r.err;
        EXPECT_NE(r.out.find("\nafter foo=\n"), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(marks.path() + "/RAN"));
    }
}

bool process_gone(const std::string& pid_text) {
    const std::string stat = read_file("/proc/" + pid_text + "/stat");
    if (stat.empty()) return true;
    const std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0;  // ended, not yet reaped
}

TEST(LoginShell, AProfileThatHangsIsEndedWithWhatItStarted) {
    TempDir marks;
    const std::string pid_file = marks.path() + "/sleep.pid";
    const Home home("export FOO=taken\nsleep 60 &\necho $! >" + pid_file + "\nwait\n");
    RunOptions o = started(home, Start::dash_l);
    o.timeout_ms = 30000;
    const auto r = run_shell("echo \"after foo=$FOO\"\n", o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestrune: the login profile did not finish within " +
                         std::to_string(kLoginProfileSeconds) +
                         " seconds; the environment stays as it was\n");
    EXPECT_NE(r.out.find("\nafter foo=\n"), std::string::npos) << r.out;
    // What the profile started went with it (a zombie waits for its new parent to reap it).
    const std::string pid = read_file(pid_file).substr(0, read_file(pid_file).find('\n'));
    ASSERT_FALSE(pid.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(process_gone(pid)) << "the profile's sleep " << pid << " is still running";
}

}  // namespace
