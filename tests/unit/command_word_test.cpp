// What a command word names, for the colours of the line: the session's own commands, the
// programs along PATH, paths, directories the line would enter, and words only running
// something could judge; and that a line looks at the files once per word.
#include "interp/command_word.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "interp/shell.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/recording_launcher.h"

namespace {

void make_file(const std::string& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

const char* name_of(WordKind k) {
    switch (k) {
    case WordKind::runs: return "runs";
    case WordKind::keyword: return "keyword";
    case WordKind::nothing: return "nothing";
    case WordKind::unknown: return "unknown";
    }
    return "?";
}

// PATH is one folder of programs; the working folder holds a folder, a program and files that
// are no programs; HOME has a program of its own. The session has an alias, an association
// and a line of history.
class CommandWordKinds : public ::testing::Test {
protected:
    void SetUp() override {
        make_file(bin_.path() + "/kesprog", 0755);
        make_file(bin_.path() + "/kestool.exe", 0755);
        make_file(bin_.path() + "/kesdata", 0644);
        cwd_.mkdir("sub");
        make_file(cwd_.path() + "/runme", 0755);
        make_file(cwd_.path() + "/plain", 0644);
        home_.mkdir("bin");
        make_file(home_.path() + "/bin/hometool", 0755);
        for (const char* name : {"PATH", "HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? v : "");
        }
        ::setenv("PATH", bin_.path().c_str(), 1);
        ::setenv("HOME", home_.path().c_str(), 1);
        old_cwd_ = ::getcwd(nullptr, 0);
        ASSERT_EQ(::chdir(cwd_.path().c_str()), 0);
        shell_.aliases.push_back({"ll", "ls -l"});
        shell_.associations.push_back({"txt", "cat"});
        shell_.history.add("echo earlier");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        if (old_cwd_) {
            (void)::chdir(old_cwd_);
            std::free(old_cwd_);
        }
    }

    harness::TempDir bin_, cwd_, home_;
    RecordingLauncher launcher_;
    Shell shell_{launcher_};
    PathPrograms programs_;
    std::vector<std::pair<std::string, std::string>> saved_;
    char* old_cwd_ = nullptr;
};

TEST_F(CommandWordKinds, EachKindOfWord) {
    struct Row {
        std::string word;
        bool alone;
        WordKind kind;
    };
    const WordKind runs = WordKind::runs, nothing = WordKind::nothing, unknown = WordKind::unknown;
    const std::vector<Row> rows = {
        {"cd", false, runs},
        {"CD", false, runs},
        {"set", false, runs},
        {"history", true, runs},
        {"ll", false, runs},
        {"LL", false, runs},
        // The dispatcher takes the text inside leading double quotes as its word; single
        // quotes make it a word for sh.
        {"\"ll\"", false, runs},
        {"\"history\"", true, runs},
        {"'ll'", false, nothing},
        {"cd..", true, runs},
        {"cd/tmp", true, runs},
        {"chdir\\", true, runs},
        {"!!", true, runs},
        {"c:", true, runs},
        {"q:", true, nothing},
        {"kesprog", false, runs},
        {"'kesprog'", false, runs},
        {"\\kesprog", false, runs},
        {"kestool", false, runs},
        {"kesprog2", false, nothing},
        {"kesdata", false, nothing},
        {"notes.txt", false, runs},
        {"OTHER.TXT", false, runs},
        {"notes.md", false, nothing},
        {"echo", false, runs},
        {"[", false, runs},
        {"if", false, WordKind::keyword},
        {"sub", true, runs},
        {"\"sub\"", true, runs},
        {"sub", false, nothing},
        {"./sub", true, runs},
        {"./runme", false, runs},
        {"runme", false, nothing},
        {"./plain", false, nothing},
        {"/no/such/program", false, nothing},
        {"~/bin/hometool", false, runs},
        {"~", true, runs},
        {"''", false, nothing},
        {"$EDITOR", false, unknown},
        {"\"$EDITOR\"", false, unknown},
        {"*.sh", false, unknown},
        {"~nobody/bin/x", false, unknown},
        {"$(which ls)", false, unknown},
    };
    CommandWords words(shell_, programs_);
    words.begin_line();
    for (const Row& r : rows)
        EXPECT_STREQ(name_of(words.classify(r.word, r.alone)), name_of(r.kind))
            << r.word << (r.alone ? " alone" : "");
}

// A word is judged once for a line: what the disk says is asked again only for the next line,
// as is the PATH listing.
TEST_F(CommandWordKinds, TheFilesAreLookedAtOncePerLine) {
    CommandWords words(shell_, programs_);
    words.begin_line();
    EXPECT_EQ(words.classify("later", true), WordKind::nothing);
    EXPECT_EQ(words.classify("kesnew", false), WordKind::nothing);
    ASSERT_EQ(::mkdir((cwd_.path() + "/later").c_str(), 0755), 0);
    make_file(bin_.path() + "/kesnew", 0755);
    make_file(bin_.path() + "/kesnew2", 0755);
    EXPECT_EQ(words.classify("later", true), WordKind::nothing);
    EXPECT_EQ(words.classify("kesnew", false), WordKind::nothing);
    EXPECT_EQ(words.classify("kesnew2", false), WordKind::nothing);  // the listing of this line
    words.begin_line();
    EXPECT_EQ(words.classify("later", true), WordKind::runs);
    EXPECT_EQ(words.classify("kesnew", false), WordKind::runs);
    EXPECT_EQ(words.classify("kesnew2", false), WordKind::runs);
}

// The listing is the completion's too: a Tab that read PATH's changes between two lines leaves
// nothing for the next line to read, yet that line sees them.
TEST_F(CommandWordKinds, SharesTheListingWithTheCompletion) {
    auto age = [](const std::string& dir) {
        struct timespec t[2]{};
        t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - 3600;
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), t, 0), 0);
    };
    age(bin_.path());
    CommandWords words(shell_, programs_);
    words.begin_line();
    EXPECT_EQ(words.classify("kesprog", false), WordKind::runs);
    make_file(bin_.path() + "/kesnew", 0755);
    age(bin_.path());
    programs_.names();  // a Tab reads the changed folder
    words.begin_line();
    EXPECT_EQ(words.classify("kesnew", false), WordKind::runs);
}

}  // namespace
