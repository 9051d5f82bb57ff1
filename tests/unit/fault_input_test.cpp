// Bad input through a pipe: odd bytes, NUL bytes, overlong lines, junk settings and database
// files, a missing HOME or PATH, a command processor that cannot start, a vanished directory.
// Each case checks that the shell says something sane, stays within its limits and goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::TempDir;

namespace {

constexpr std::size_t kTypedMax = 1023;

std::string byte(int b) { return std::string(1, static_cast<char>(b)); }

}  // namespace

TEST(FaultInput, NulBytesInAPipedLineAreDropped) {
    // A NUL must not take the byte after it as the scan code of an extended key: "H" would be
    // Up, "K" Left, "S" Delete.
    struct Case {
        std::string typed, ran;
    };
    const std::vector<Case> cases = {
        {std::string("echo a\0b", 8), "echo ab"},
        {std::string("echo x\0Hy", 9), "echo xHy"},
        {std::string("echo pq\0K\0Sr", 12), "echo pqKSr"},
        {std::string("\0\0\0echo z", 9), "echo z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        harness::CommandRecorder rec;
        RunOptions o;
        o.env["EMXSHELL"] = rec.program();
        const auto r = harness::run_shell("echo first\n" + c.typed + "\necho last\n", o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(rec.lines(), (std::vector<std::string>{"echo first", c.ran, "echo last"}));
    }
}

TEST(FaultInput, EveryByteValueInAPipedLine) {
    // Each byte once in a line of its own, then a line that must still run as typed. None may
    // crash the shell, end it or leave a line over the limit.
    harness::CommandRecorder all;
    RunOptions o;
    o.env["EMXSHELL"] = all.program();
    std::string input;
    for (int b = 0; b < 256; ++b) {
        if (b == '\n' || b == '\r') continue;
        input += "echo " + byte(b) + " x\necho after " + std::to_string(b) + "\n";
    }
    const auto r = harness::run_shell(input, o);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = all.lines();
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == '\n' || b == '\r') continue;
        const std::string marker = "echo after " + std::to_string(b);
        while (at < lines.size() && lines[at] != marker) ++at;
        EXPECT_LT(at, lines.size()) << "lost after byte " << b;
    }
    for (const std::string& l : lines) {
        EXPECT_EQ(l.find('\0'), std::string::npos);
        EXPECT_LE(l.size(), kTypedMax);
    }
    // Printable and non-ASCII bytes arrive unchanged, even when they are not valid UTF-8.
    for (const std::string& text :
         {std::string("\x80"), std::string("\xff\xfe"), std::string("\xc3("), std::string("\xe2\x82"),
          std::string("\xf0\x9f\x98"), std::string("!@#^")}) {
        SCOPED_TRACE(testing::PrintToString(text));
        harness::CommandRecorder rec;
        RunOptions o;
        o.env["EMXSHELL"] = rec.program();
        const auto r = harness::run_shell("echo " + text + "\necho after\n", o);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(rec.lines(), (std::vector<std::string>{"echo " + text, "echo after"}));
    }
}

TEST(FaultInput, AnOverlongLineIsRefusedWholeAndTheNextOneRuns) {
    // A line is run as it was written or not at all: never cut to the limit.
    const std::string refused = "line longer than 1023 characters: not run\n";
    struct Case {
        const char* name;
        std::string line;
        bool runs;
    };
    const std::vector<Case> cases = {
        {"at the limit", "echo " + std::string(kTypedMax - 5, 'a') + "\n", true},
        {"at the limit with CR LF", "echo " + std::string(kTypedMax - 5, 'a') + "\r\n", true},
        {"one over", "echo " + std::string(kTypedMax - 4, 'a') + "\n", false},
        {"ten megabytes", "echo " + std::string(10u << 20, 'a') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness::CommandRecorder rec;
        RunOptions o;
        o.env["EMXSHELL"] = rec.program();
        o.timeout_ms = 60000;  // a slow sanitizer build
        const auto r = harness::run_shell(c.line + "echo next\n", o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> want;
        if (c.runs) want.push_back("echo " + std::string(kTypedMax - 5, 'a'));
        want.push_back("echo next");
        EXPECT_EQ(rec.lines(), want);
        EXPECT_EQ(r.err, c.runs ? "" : refused);
    }
    // The last line, without a line end, is refused the same way.
    harness::CommandRecorder rec;
    RunOptions o;
    o.env["EMXSHELL"] = rec.program();
    const auto r = harness::run_shell("echo first\necho " + std::string(2000, 'b'), o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(rec.lines(), std::vector<std::string>{"echo first"});
    EXPECT_EQ(r.err, refused);
}

TEST(FaultInput, SettingsFilesWithJunk) {
    // Each file is read with -s; afterwards a typed line must still run, and nothing the
    // shell passed on may hold a NUL or exceed a line.
    std::string every;
    for (int b = 0; b < 256; ++b) every += byte(b);
    const std::vector<std::pair<const char*, std::string>> files = {
        {"every byte", every + "\n" + every},
        {"NUL inside a line", std::string("set A=1\0set B=2\nset C=3\n", 24)},
        {"invalid UTF-8", "alias \xff\xfe = echo \xc3(\nset \x80=\xe2\x82\n"},
        {"overlong line", "set LONG=" + std::string(5000, 'x') + "\nset SHORT=1\n"},
        {"no line end", "set LAST=1"},
        {"only NULs", std::string(4096, '\0')},
        {"binary", harness::read_file("/bin/true").substr(0, 65536)},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        harness::CommandRecorder rec;
        TempDir d;
        const std::string path = d.file("settings", content);
        RunOptions o;
        o.env["EMXSHELL"] = rec.program();
        o.args = {"-q", "-s", path};
        const auto r = harness::run_shell("echo after\n", o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.timed_out);
        const auto lines = rec.lines();
        ASSERT_FALSE(lines.empty()) << r.out;
        EXPECT_EQ(lines.back(), "echo after");
        for (const std::string& l : lines) {
            EXPECT_EQ(l.find('\0'), std::string::npos);
            EXPECT_LE(l.size(), 1024u);
        }
        // The same file through "source" at the prompt.
        harness::CommandRecorder rec2;
        RunOptions o2;
        o2.env["EMXSHELL"] = rec2.program();
        const auto r2 = harness::run_shell("source " + path + "\necho after\n", o2);
        EXPECT_EQ(r2.status, 0) << r2.err;
        ASSERT_FALSE(rec2.lines().empty());
        EXPECT_EQ(rec2.lines().back(), "echo after");
    }
}

TEST(FaultInput, HugeOrJunkDirectoryDatabase) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"1 GB sparse", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 1LL << 30), 0); }},
        {"binary junk around a good entry",
         [](const std::string& p) {
             std::string junk;
             unsigned x = 12345;
             for (int i = 0; i < (1 << 20); ++i) {
                 x = x * 1103515245u + 12345u;
                 junk += static_cast<char>(x >> 24);
             }
             std::ofstream(p, std::ios::binary) << junk << "\n/foo/bar\n" << junk;
         }},
        {"one endless line",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary) << "/" << std::string(8u << 20, 'b') << "\n/foo/bar\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir drive;
        drive.mkdir("foo/bar");
        const std::string root = harness::real_path(drive.path());
        const std::string db = root + "/QDX_DAT";
        { std::ofstream touch(db); }
        c.make(db);
        RunOptions o;
        o.cwd = root;
        o.env["KESTRUNE_DRIVES"] = "c=" + root;
        o.env["XDG_CACHE_HOME"] = root + "/cache";
        o.program = "/usr/bin/time";
        o.args = {"-f", "maxrss=%M", KESTRUNE_BIN, "-q"};
        o.timeout_ms = 120000;
        const auto r = harness::run_shell("qdx bar\necho now in $PWD\n", o);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("now in "), std::string::npos) << r.out.substr(0, 2000);
        const std::size_t at = r.err.rfind("maxrss=");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_LT(std::stol(r.err.substr(at + 7)), 256 * 1024) << "kB; the file must be streamed";
        // The file is the user's: a lookup never rewrites it.
        struct stat st {};
        ASSERT_EQ(::stat(db.c_str(), &st), 0);
        if (std::string(c.name) == "1 GB sparse") {
            EXPECT_EQ(st.st_size, 1LL << 30);
        } else {
            // The good entry among the junk is still found.
            EXPECT_NE(r.out.find("now in " + root + "/foo/bar\n"), std::string::npos)
                << r.out.substr(0, 2000);
        }
    }
}

TEST(FaultInput, HomeUnsetOrEmpty) {
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        RunOptions o;
        if (empty) {
            o.env["HOME"] = "";
        } else {
            o.unset = {"HOME"};
        }
        const auto r = harness::run_shell("cd ~\ncd\necho [~]\npwd\n", o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Cannot process ~ - HOME undefined"), std::string::npos) << r.err;
        // "cd~" says the same and stays.
        const auto home = harness::run_shell("cd~\npwd\n", o);
        EXPECT_EQ(home.err, "Cannot process ~ - HOME undefined\n");
        EXPECT_NE(home.out.find("\n" + harness::real_path(home.cwd) + "\n"), std::string::npos) << home.out;
        // Nothing moved: pwd still prints where the shell started.
        EXPECT_NE(r.out.find("\n" + harness::real_path(r.cwd) + "\n"), std::string::npos) << r.out;
    }
}

TEST(FaultInput, PathUnsetEmptyOrWithHoles) {
    TempDir bin;
    const std::string tool = bin.file("kes-fault-tool", "#!/bin/sh\necho tool ran\n");
    ::chmod(tool.c_str(), 0755);
    struct Case {
        const char* name;
        std::string path;
        bool found;
    };
    const std::vector<Case> cases = {
        {"unset", "", false},
        {"empty", "", false},
        {"holes and missing folders", "::/nonexistent/a:" + bin.path() + "::/nonexistent/b:", true},
        {"only missing folders", "/nonexistent/a:/nonexistent/b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions o;
        if (std::string(c.name) == "unset") {
            o.unset = {"PATH"};
        } else {
            o.env["PATH"] = c.path;
        }
        const auto r = harness::run_shell("which kes-fault-tool\nkes-fault-tool\n/bin/echo absolute\n", o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("absolute"), std::string::npos) << r.out;  // a full path always runs
        if (c.found) {
            EXPECT_NE(r.out.find(tool), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("tool ran"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("kes-fault-tool: cannot locate executable in path"), std::string::npos)
                << r.out;
            EXPECT_EQ(r.out.find("tool ran"), std::string::npos) << r.out;
        }
    }
}

TEST(FaultInput, CommandProcessorThatCannotStart) {
    TempDir d;
    const std::string junk = d.file("junk-shell",
                                    "\x7f"
                                    "ELFnot really");
    ::chmod(junk.c_str(), 0755);
    const std::string lost = d.file("lost-interp", "#!/nonexistent/interpreter\n");
    ::chmod(lost.c_str(), 0755);
    const std::string plain = d.file("plain-file", "#!/bin/sh\necho never\n");  // not executable
    struct Case {
        std::string shell;
        bool falls_back;
    };
    const std::vector<Case> cases = {
        {junk, false}, {lost, false}, {plain, true}, {d.path() + "/missing", true}, {d.path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        RunOptions o;
        o.env["EMXSHELL"] = c.shell;
        const auto r = harness::run_shell("echo via-the-shell\necho second\n", o);
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.falls_back) {
            // Not an executable file: /bin/sh stands in.
            EXPECT_NE(r.out.find("\nvia-the-shell\n"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("never"), std::string::npos);
        } else {
            // Said once per line, and the shell goes on to the next.
            EXPECT_EQ(r.out.find("\nvia-the-shell\n"), std::string::npos) << r.out;
            const std::string msg = "cannot start " + c.shell;
            const std::size_t first = r.err.find(msg);
            ASSERT_NE(first, std::string::npos) << r.err;
            EXPECT_NE(r.err.find(msg, first + 1), std::string::npos) << r.err;
        }
    }
    // A settings file stops at the first line that could not run, as for a failed program.
    RunOptions o;
    o.env["EMXSHELL"] = lost;
    const std::string settings = d.file("s", "echo one\necho two\n");
    o.args = {"-q", "-s", settings};
    const auto r = harness::run_shell("", o);
    EXPECT_NE(r.out.find("Reading terminated."), std::string::npos) << r.out;
}

TEST(FaultInput, CurrentDirectoryRemovedUnderTheShell) {
    TempDir top;
    const std::string root = harness::real_path(top.path());
    top.mkdir("gone/sub");
    top.file("gone/keep.txt", "x");
    RunOptions o;
    o.cwd = root + "/gone/sub";
    o.args = {"-q", "-w"};
    const auto r = harness::run_shell("rmdir " + root +
                                          "/gone/sub\n"
                                          "echo still here\n"
                                          "ls\t\n"
                                          "cd ..\n"
                                          "pwd\n"
                                          "cd -\n"
                                          "cd " +
                                          root +
                                          "\n"
                                          "pwd\n",
                                      o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.out.find("still here"), std::string::npos) << r.out;
    // The prompt still names where the shell is, not an empty path.
    EXPECT_NE(r.out.find("[" + root + "/gone/sub]echo still here"), std::string::npos) << r.out;
    // ".." of a removed directory is still its parent (the kernel keeps the link).
    EXPECT_NE(r.out.find("\n" + root + "/gone\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n" + root + "\n"), std::string::npos) << r.out;
}
