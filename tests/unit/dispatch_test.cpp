// The real shell with piped input: start-up options, the directory-change family, which lines
// the history keeps, the launch step, the loop guards and the end of the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/harness/run_shell.h"

using harness::count;
using harness::has;
using harness::run_shell;
using harness::RunOptions;

namespace {

// The prompt is one marker character, so the transcript reads "@typed line\noutput".
RunOptions quiet(std::vector<std::string> args = {"-q"}) {
    RunOptions o;
    o.args = std::move(args);
    o.env["PROMPT"] = "@";
    return o;
}

TEST(Startup, OptionOrderAndPosixParsing) {
    struct Case {
        std::string env;  // KESTRUNE; "-" for unset
        std::vector<std::string> args;
        std::string out_has, out_lacks, err_has;
        int status;
    } cases[] = {
        // The variable's words come first; a tab inside a word does not split it.
        {"-q -xecho\tone", {"-x", "echo two", "-c", "echo three"}, "one\n\ntwo\n\nthree\n", "@", "", 0},
        // -c ends the shell only after every option ran.
        {"-", {"-q", "-c", "echo a", "-x", "echo b"}, "a\n\nb\n", "@", "", 0},
        // Parsing stops at the first word that is not an option.
        {"-", {"-q", "word", "-x", "echo no"}, "@", "no\n", "", 0},
        {"   ", {"-q", "-x", "echo spaces"}, "spaces", "", "", 0},
        {"\t\t", {"-q", "-x", "echo tabs"}, "tabs", "", "", 0},
        // Diagnostics name the program and parsing goes on with the next option.
        {"-", {"-q", "-z", "-c", "echo after"}, "after", "", "invalid option -- 'z'", 0},
        // An option without its argument ends the shell before it reads a line.
        {"-", {"-q", "-c"}, "", "@", "option requires an argument -- 'c'", 2},
        {"-", {"-qbotwy", "-c", "echo grouped"}, "grouped", "", "", 0},
        // "exit" through -c ends at once with status 0, as it does at the prompt.
        {"-", {"-q", "-c", "exit", "-x", "echo never"}, "", "never", "", 0},
    };
    for (const Case& c : cases) {
        RunOptions o = quiet(c.args);
        if (c.env == "-") {
            o.unset.push_back("KESTRUNE");
        } else {
            o.env["KESTRUNE"] = c.env;
        }
        const auto r = run_shell("", o);
        const std::string what = c.env + " / " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_TRUE(has(r.out, c.out_has)) << what << "\n" << r.out;
        if (!c.out_lacks.empty()) {
            EXPECT_FALSE(has(r.out, c.out_lacks)) << what << "\n" << r.out;
        }
        EXPECT_TRUE(has(r.err, c.err_has)) << what << "\n" << r.err;
        if (!c.err_has.empty()) {
            EXPECT_TRUE(has(r.err, "kestrune")) << r.err;
        }
    }
}

TEST(Startup, SettingsFileRunsAtOnceAndCwdIsRecordedAfterOptions) {
    harness::TempDir d;
    d.mkdir("sub");
    const std::string file = d.file("rc", "echo from-settings\n");
    // cd before cwd is recorded prints where the shell is; cd - there goes nowhere.
    auto o = quiet({"-q", "-s", file, "-x", "cd -", "-x", "cd", "-x", "cd " + d.path() + "/sub"});
    const auto r = run_shell("cd\n", o);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "from-settings")) << r.out;
    EXPECT_TRUE(has(r.out, harness::real_path(r.cwd) + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@cd\n" + harness::real_path(d.path()) + "/sub\n")) << r.out;
}

TEST(Exit, EveryWayOut) {
    for (const char* input : {"exit\necho no\n", "EXIT\necho no\n", "ExIt   \necho no\n", "  exit\n", "",
                              "echo last", "cd x; exit\n"}) {
        const auto r = run_shell(input, quiet());
        EXPECT_EQ(r.status, 0) << input;
        EXPECT_FALSE(has(r.out, "\nno\n")) << input;
    }
    // A last line without a line feed still runs.
    EXPECT_TRUE(has(run_shell("echo last", quiet()).out, "last\n"));
    // "exit N" ends the shell with status N, from a list too; a word that is no number does not.
    struct Case {
        const char* input;
        int status;
        bool ends;
    } cases[] = {
        {"exit 3\n", 3, true},       {"exit 300\n", 300 & 0xff, true}, {"exit -1\n", 255, true},
        {"cd .; exit 4\n", 4, true}, {"exit '5'\n", 5, true},          {"exit abc\n", 0, false},
        {"exit 1 2\n", 0, false},    {"exit 3x\n", 0, false},
    };
    for (const Case& c : cases) {
        const auto r = run_shell(std::string(c.input) + "echo yes\n", quiet());
        EXPECT_EQ(r.status, c.status) << c.input;
        EXPECT_EQ(has(r.out, "yes\n"), !c.ends) << c.input << r.out;
    }
    EXPECT_EQ(run_shell("exit abc\n", quiet()).err, "exit: 'abc': not a number\n");
}

class Dirs : public ::testing::Test {
protected:
    void SetUp() override {
        d_.mkdir("a/b");
        d_.mkdir("ext");
        d_.mkdir("home/me");
        d_.mkdir("data/x");
        top_ = harness::real_path(d_.path());
        o_ = quiet();
        o_.cwd = top_;
        o_.env["HOME"] = top_ + "/home/me";
        o_.env["KESTRUNE_DRIVES"] = "c=/;h=" + top_ + "/home;d=" + top_ + "/data";
    }
    // Runs the lines, each followed by pwd, and returns the directories pwd printed.
    std::vector<std::string> dirs_after(const std::vector<std::string>& lines, std::string* err = nullptr) {
        std::string input;
        for (const std::string& l : lines) input += l + "\npwd\n";
        const auto r = run_shell(input, o_);
        if (err) *err = r.err;
        std::vector<std::string> out;
        std::size_t at = 0;
        while ((at = r.out.find("@pwd\n", at)) != std::string::npos) {
            at += 5;
            const std::size_t nl = r.out.find('\n', at);
            std::string dir = r.out.substr(at, nl - at);
            out.push_back(dir.rfind(top_, 0) == 0 ? "." + dir.substr(top_.size()) : dir);
        }
        return out;
    }
    harness::TempDir d_;
    std::string top_;
    RunOptions o_;
};

TEST_F(Dirs, TheSpellingsOfCd) {
    std::string err;
    const auto got = dirs_after(
        {"cd a",        "cd -",       "cd -", "cd..", "h:",      "CD\\me ignored", "cd/", "cd " + top_,
         "chdir \"a\"", "chdir-",     "cd~",  "Cd..", "chdir\\", "cd " + top_,     "a/b", "..",
         "cd ~/..",     "cd missing", "CD-",  "cd-"},
        &err);
    const std::vector<std::string> want = {
        "./a",       ".",      "./a",  // cd - twice returns again
        ".",         "./home",
        "./home/me",  // cd\x starts at the current drive's root; the rest is ignored
        "/",         ".",      "./a", ".", "./home/me", "./home",
        "./home",                      // chdir\ goes to the current drive's root: h here
        ".",         "./a/b",  "./a",  // a line that names a directory enters it
        "./home",    "./home",
        "./home",  // CD- is no form of its own: the command processor gets it
        "./a",     // the directory before the last change that a prompt saw
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(has(err, "Cannot change to this directory: missing\n")) << err;
    EXPECT_TRUE(has(err, "CD-")) << err;
}

TEST_F(Dirs, ADirectoryNamedLikeACommandIsNotEnteredButAQuotedNameIs) {
    const auto got = dirs_after({"ext", "\"a\"", "b\\"});
    EXPECT_EQ(got, (std::vector<std::string>{".", "./a", "./a/b"}));
}

TEST_F(Dirs, DrivesRememberTheirDirectory) {
    const auto got = dirs_after({"d:", "x", "h:", "cd me", "d:", "h:\\", "D:/x", "q:", "c:\\", "h:"});
    EXPECT_EQ(got, (std::vector<std::string>{"./data", "./data/x", "./home", "./home/me", "./data/x",
                                             "./home", "./data/x", "./data/x", "/", "./home"}));
}

TEST_F(Dirs, HomeUnset) {
    o_.unset.push_back("HOME");
    o_.env.erase("HOME");
    std::string err;
    const auto got = dirs_after({"cd~", "cd ~"}, &err);
    EXPECT_EQ(got, (std::vector<std::string>{".", "."}));
    EXPECT_EQ(count(err, "Cannot process ~ - HOME undefined\n"), 2u) << err;
    EXPECT_TRUE(has(err, "Cannot change to this directory: ~\n")) << err;
}

TEST_F(Dirs, ARemovedCurrentDirectoryKeepsTheShellGoing) {
    const auto r =
        run_shell("cd a/b\nrmdir " + top_ + "/a/b\ncd\necho alive\ncd -\npwd\nb\ncd " + top_ + "\npwd\n", o_);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.out, "@cd\n" + top_ + "/a/b\n")) << r.out;  // the last known name
    EXPECT_TRUE(has(r.out, "alive\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@pwd\n" + top_ + "\n")) << r.out;
}

std::string history_of(const std::string& out) {
    const std::size_t at = out.rfind("@h\n");
    return at == std::string::npos ? "" : out.substr(at + 3);
}

TEST(Recording, WhichLinesTheHistoryKeeps) {
    harness::TempDir d;
    d.mkdir("sub");
    RunOptions o = quiet();
    o.cwd = d.path();
    const auto r = run_shell(
        "h\necho one\necho one\nhistory\nclear\necho two\ncd sub\ncd ..\nsub\ncd..\n"
        "c:\\\ncd " +
            harness::real_path(d.path()) + "\n\\echo three\ntrue &\nH 5\nkill\n   \nexit\n",
        o);
    const std::size_t h = r.out.rfind("@H 5\n");
    ASSERT_NE(h, std::string::npos) << r.out;
    const std::string listing = r.out.substr(h + 5, r.out.find('@', h + 1) - h - 5);
    EXPECT_EQ(listing,
              "\t[1]:\techo two\n\t[2]:\tcd sub\n\t[3]:\tcd ..\n\t[4]:\tsub\n\t[5]:\tcd..\n\t[6]:\tc:\\\n"
              "\t[7]:\tcd " +
                  harness::real_path(d.path()) + "\n\t[8]:\t\\echo three\n\t[9]:\ttrue &\n");
    EXPECT_TRUE(has(r.err, "no history\n"));
    EXPECT_TRUE(has(r.out, "three\n"));
    EXPECT_TRUE(has(r.out, "The Process Identification Number is "));
}

TEST(LastWord, SubstitutionAndItsLoopGuard) {
    auto r = run_shell("echo copy a.txt b.txt\necho $* more words\nh\n", quiet());
    EXPECT_TRUE(has(r.out, "@echo $* more words\necho b.txt\nb.txt\n")) << r.out;
    EXPECT_EQ(history_of(r.out), "\t[1]:\techo copy a.txt b.txt\n\t[2]:\techo b.txt\n@") << r.out;
    // With an empty history "$*" is nothing special, so this line is stored with it; its last
    // word brings "$*" back into the rebuilt line, which must run once and stop.
    r = run_shell("echo '$*'\necho $*\nh\n", quiet());
    EXPECT_TRUE(has(r.out, "@echo '$*'\n$*\n")) << r.out;
    EXPECT_TRUE(has(r.out, "@echo $*\necho '$*'\n$*\n\n@h")) << r.out;
    EXPECT_EQ(history_of(r.out), "\t[1]:\techo '$*'\n@") << r.out;
}

TEST(Recall, ARecalledRecallRunsOnceAndStops) {
    // "!!" typed with an empty history reaches the command processor and is recorded; recalling
    // it must not recall again.
    const auto r = run_shell("!!\n!!\necho done\n", quiet());
    EXPECT_EQ(count(r.err, "!!"), 2u) << r.err;
    EXPECT_TRUE(has(r.out, "done\n"));
    EXPECT_EQ(r.status, 0);
}

TEST(Launch, TheLineAsTypedWithItsStatus) {
    harness::TempDir d;
    RunOptions o = quiet();
    o.cwd = d.path();
    const std::string marker = d.path() + "/bg";
    const auto r = run_shell(
        "sh -c 'kill -INT $PPID; echo survived'\n"
        R"(\printf %s\\n a\\b)"
        "\necho bg > " +
            marker + "   &\nsh -c 'exit 4'\necho after\n",
        o);
    EXPECT_TRUE(has(r.out, "survived\n")) << r.out;  // SIGINT while waiting leaves the shell
    EXPECT_TRUE(has(r.out, "\na\\b\n")) << r.out;    // backslashes reach the command processor
    EXPECT_TRUE(has(r.out, "The Process Identification Number is ")) << r.out;
    EXPECT_TRUE(has(r.out, "after\n")) << r.out;
    for (int i = 0; i < 300 && ::access(marker.c_str(), F_OK) != 0; ++i) ::usleep(10000);
    EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
}

TEST(Launch, LongLinesAreRunWhole) {
    const std::string word(3000, 'x');
    const auto r = run_shell("", quiet({"-q", "-c", "echo " + word}));
    EXPECT_TRUE(has(r.out, word + "\n"));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
