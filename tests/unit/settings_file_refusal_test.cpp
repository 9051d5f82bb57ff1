// Settings files the real shell refuses, read with -s and with "source": a line too long to run
// as written (refused whole, the next line read as usual), and a file that is not a regular
// file (a FIFO, a device, a directory), which must never keep the shell waiting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::RunOptions;
using harness::TempDir;

namespace {

// The search resumes one character past the start of the last match, so overlapping matches count
// as well: "aa" is found twice in "aaa".
int count(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The shell reading `path` as a settings file, by -s or by "source", then running one more line.
harness::RunResult read_settings(const std::string& path, bool by_option) {
    // With -s the file is named in the arguments and the shell is fed only the echo; otherwise
    // "source" is the first line fed and the echo the second. Either way, still-here in the output
    // shows that the shell went on after the file.
    RunOptions o;
    // Bounds the wait in milliseconds, so that a shell stuck on the file shows up as timed_out,
    // which both tests assert against.
    o.timeout_ms = 5000;
    if (by_option) o.args = {"-q", "-s", path};
    return harness::run_shell((by_option ? "" : "source " + path + "\n") + "echo still-here\n", o);
}

TEST(SettingsFileRefusal, ALineTooLongIsRefusedWholeAndTheNextOneRuns) {
    TempDir d;
    const std::string refused = "line longer than 1023 characters: not run\n";
    struct Case {
        const char* name;
        std::string line;  // the middle line of the file, between two that run
        bool runs;
    };
    // The lengths sit on both sides of the limit: "echo " plus 1018 letters is 1023 characters and
    // runs, while 5 + 1003 + 16 for "; echo piece-ran" is 1024 and does not. A trailing CR is not
    // counted, or the second case would be refused. "Exec echo " is five characters longer than
    // "echo ", hence 998 letters instead of 1003.
    const std::vector<Case> cases = {
        {"1023 characters", "echo " + std::string(1018, 'a'), true},
        {"1023 characters and CR LF", "echo " + std::string(1018, 'a') + "\r", true},
        {"1024 characters", "echo " + std::string(1003, 'b') + "; echo piece-ran", false},
        {"1024 characters with its CR", "echo " + std::string(1003, 'b') + "; echo piece-ran\r", false},
        {"far longer, a command at every cut",
         [] {
             // Starts at 10 characters and grows by 16 a round, ending at 5002 after 312 rounds,
             // so a reader that cut the line into chunks would find a command to run in the later
             // ones too.
             std::string line = "echo start";
             while (line.size() < 5000) line += "; echo piece-ran";
             return line;
         }(),
         false},
        {"1024 characters as an Exec line", "Exec echo " + std::string(998, 'c') + "; echo piece-ran", false},
    };
    for (const bool by_option : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by_option ? ", -s" : ", source"));
            const std::string f = d.file("rc", "echo before\n" + c.line + "\necho after\n");
            const auto r = read_settings(f, by_option);
            ASSERT_FALSE(r.timed_out);
            EXPECT_NE(r.out.find("before\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("after\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("still-here\n"), std::string::npos) << r.out;
            if (c.runs) {
                // The newline must follow the last letter directly, so a CR passed on to echo
                // would fail the second case.
                EXPECT_NE(r.out.find(std::string(1018, 'a') + "\n"), std::string::npos) << r.out;
                EXPECT_EQ(count(r.err, refused), 0) << r.err;
            } else {
                // Exactly one message, even for the line of 5002 characters: a reader that refused
                // it chunk by chunk would print several.
                EXPECT_EQ(count(r.err, refused), 1) << r.err;
                EXPECT_EQ(r.out.find("piece-ran"), std::string::npos) << r.out;
                // Catches the front of an overlong line being run, where the check above catches
                // its tail.
                EXPECT_EQ(r.out.find("bbbb"), std::string::npos) << r.out;
                EXPECT_EQ(r.out.find("cccc"), std::string::npos) << r.out;
            }
        }
    }
}

TEST(SettingsFileRefusal, OnlyARegularFileIsRead) {
    TempDir d;
    // Opening a FIFO for reading normally blocks until a writer opens it, and nothing here ever
    // does.
    const std::string fifo = d.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = d.mkdir("adir");
    const std::string rc = d.file("rc", "echo from-the-file\n");
    // The type that counts is that of the link's target, so a link to a regular file is still
    // read.
    const std::string link = d.path() + "/link";
    ASSERT_EQ(::symlink(rc.c_str(), link.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        bool read;
    };
    const std::vector<Case> cases = {
        {"FIFO with no writer", fifo, false},
        {"character device", "/dev/null", false},
        {"directory", dir, false},
        {"link to a regular file", link, true},
    };
    for (const bool by_option : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by_option ? ", -s" : ", source"));
            const auto r = read_settings(c.path, by_option);
            ASSERT_FALSE(r.timed_out) << "the shell waited on it";
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.out.find("still-here\n"), std::string::npos) << r.out;
            if (c.read) {
                EXPECT_NE(r.out.find("from-the-file\n"), std::string::npos) << r.out;
            } else {
                // This refusal is looked for in the standard output, unlike the one for an
                // overlong line, which goes to the error output.
                EXPECT_NE(r.out.find("file '" + c.path + "' is not a regular file: not read\n"),
                          std::string::npos)
                    << r.out;
            }
        }
    }
}

}  // namespace
