// "help" opens the shell's own manual page from where the program is, installed or not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

namespace {

namespace fs = std::filesystem;

// A man on PATH that writes each argument it gets on a line of its own.
class FakeMan {
public:
    FakeMan() {
        log_ = bin_.path() + "/args";
        const std::string man =
            bin_.file("man", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + log_ + "\n");
        ::chmod(man.c_str(), 0755);
    }
    std::string path() const { return bin_.path() + ":/usr/bin:/bin"; }
    std::vector<std::string> args() const {
        std::vector<std::string> out;
        const std::string text = harness::read_file(log_);
        for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            out.push_back(text.substr(at, nl - at));
        }
        return out;
    }

private:
    harness::TempDir bin_;
    std::string log_;
};

// The program copied to `dir`, so that it finds what lies around it there.
std::string program_in(const std::string& dir) {
    fs::create_directories(dir);
    const std::string copy = dir + "/kestrune";
    fs::copy_file(KESTRUNE_BIN, copy, fs::copy_options::overwrite_existing);
    return copy;
}

harness::RunResult help(const std::string& program, const FakeMan& man, const std::string& line,
                        const std::string& cwd) {
    harness::RunOptions o;
    o.program = program;
    o.cwd = cwd;
    o.args = {"-q", "-c", line};
    o.env["PATH"] = man.path();
    return harness::run_shell("", o);
}

TEST(HelpManual, TheBuildTreesPageOpensWithTheRealMan) {
    harness::RunOptions o;
    o.args = {"-q", "-c", "help"};
    o.env["MANPAGER"] = "cat";
    o.env["PAGER"] = "cat";
    const auto r = harness::run_shell("", o);
    EXPECT_NE(r.out.find("KESTRUNE(1)"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("No manual entry"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST(HelpManual, WhereThePageIsLookedForAndHowItIsNamed) {
    harness::TempDir root;
    const std::string page = ".TH KESTRUNE 1\n";
    // A directory name that sh would split, expand or run, were it not one quoted word.
    const std::string odd = root.path() + "/it's a ~dir; $(touch gotcha) `x`";
    const std::string beside = program_in(odd);
    root.file("it's a ~dir; $(touch gotcha) `x`/kestrune.1", page);
    const std::string installed = program_in(root.path() + "/prefix/bin");
    root.mkdir("prefix/share/man/man1");
    root.file("prefix/share/man/man1/kestrune.1", page);
    const std::string packaged = program_in(root.path() + "/usr/bin");
    root.file("usr/share/man/man1/kestrune.1.gz", "compressed");
    const std::string nowhere = program_in(root.path() + "/bare");
    // Beside a program in a folder anyone may write, a page may be anyone's: it is not opened.
    const std::string open_to_all = program_in(root.path() + "/open");
    root.file("open/kestrune.1", page);
    ::chmod((root.path() + "/open").c_str(), 0777);
    const std::string in_sticky = program_in(root.path() + "/sticky");
    const std::string planted = root.file("sticky/kestrune.1", page);
    ::chmod((root.path() + "/sticky").c_str(), 01777);
    const bool as_root = ::geteuid() == 0 && ::chown(planted.c_str(), 65534, 65534) == 0;

    struct Case {
        std::string program, line;
        std::vector<std::string> args;
    } cases[] = {
        {beside, "help", {"-l", odd + "/kestrune.1"}},
        {installed, "help", {"-l", root.path() + "/prefix/share/man/man1/kestrune.1"}},
        {packaged, "help", {"-l", root.path() + "/usr/share/man/man1/kestrune.1.gz"}},
        {nowhere, "help", {"kestrune"}},  // left to man's own search
        {beside, "help ls", {"ls"}},      // a topic is the system's page of that name
        {beside, "HELP sh 1", {"sh", "1"}},
        {open_to_all, "help", {"kestrune"}},
        {in_sticky, "help",
         as_root ? std::vector<std::string>{"kestrune"}
                 : std::vector<std::string>{"-l", root.path() + "/sticky/kestrune.1"}},
    };
    for (const Case& c : cases) {
        const FakeMan man;
        const auto r = help(c.program, man, c.line, root.path());
        EXPECT_EQ(man.args(), c.args) << c.program << ": " << c.line << "\n" << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_FALSE(fs::exists(root.path() + "/gotcha"));
}

}  // namespace
