// Completion of the command word (built-ins, aliases, programs along PATH, then files), of
// variable names after $, ${ and %, and the plain mode's listing on a second Tab.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "complete/commands.h"
#include "complete/complete.h"
#include "editor/listing.h"
#include "terminal/keyboard.h"
#include "tests/harness/run_shell.h"

namespace {

void make_program(const std::string& path, mode_t mode = 0755) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The directory's modification time an hour back: a read of it may be kept.
void age(const std::string& dir) {
    struct timespec t[2]{};
    t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), t, 0), 0);
}

// A PATH of two directories built here and an empty entry (the current directory), a working
// directory with files of its own, and the engine's output on /dev/null.
class CommandWord : public ::testing::Test {
protected:
    void SetUp() override {
        make_program(bin_.path() + "/kesprog1");
        make_program(bin_.path() + "/kesprog2");
        make_program(bin_.path() + "/kesdata", 0644);  // not executable: never offered
        bin_.mkdir("kesdir");                          // a directory: never offered
        make_program(bin_.path() + "/odd'name");
        ASSERT_EQ(::symlink((bin_.path() + "/kesprog1").c_str(), (more_.path() + "/keslink").c_str()), 0);
        make_program(more_.path() + "/kesprog1");  // shadowed: offered once
        make_program(cwd_.path() + "/kesinhere");  // found through the empty entry
        cwd_.file("localfile");
        cwd_.mkdir("localdir");
        const char* p = std::getenv("PATH");
        saved_path_ = p ? p : "";
        ::setenv("PATH", (bin_.path() + ":" + more_.path() + ":").c_str(), 1);
        old_cwd_ = ::getcwd(nullptr, 0);
        ASSERT_EQ(::chdir(cwd_.path().c_str()), 0);
        saved_stdout_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
        completer_.set_command_names([] { return std::vector<std::string>{"unalias", "which", "myalias"}; });
    }
    void TearDown() override {
        std::fflush(stdout);
        ::dup2(saved_stdout_, 1);
        ::close(saved_stdout_);
        ::setenv("PATH", saved_path_.c_str(), 1);
        EXPECT_EQ(::chdir(old_cwd_), 0);
        std::free(old_cwd_);
    }
    // Tab at the '^' in plain mode; the line with the new cursor marked.
    std::string tab(const std::string& marked, bool again = false) {
        std::string line = marked;
        const auto at = line.find('^');
        line.erase(at, 1);
        const CompletionReply done = completer_.complete_word(line, static_cast<int>(at), again);
        relisted_ = done.show == CompletionReply::Show::listing;
        line = done.now.line;
        line.insert(static_cast<std::size_t>(done.now.cursor), "^");
        return line;
    }
    harness::TempDir bin_, more_, cwd_;
    Drives drives_;
    Completer completer_{drives_};
    bool relisted_ = false;
    std::string saved_path_;
    char* old_cwd_ = nullptr;
    int saved_stdout_ = -1;
};

TEST_F(CommandWord, OffersCommandsWhereACommandStandsAndFilesElsewhere) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"kesprog^", "kesprog^"},  // kesprog1, kesprog2
        {"kesprog2^", "kesprog2 ^"},
        {"kesd^", "kesd^"},                // neither the data file nor the directory
        {"keslin^", "keslink ^"},          // a link to a program is one
        {"kesin^", "kesinhere ^"},         // the empty PATH entry is the current directory
        {"ls kesprog2^", "ls kesprog2^"},  // an argument: files only
        {"echo x | kesprog2^", "echo x | kesprog2 ^"},
        {"echo x|kesprog2^", "echo x|kesprog2 ^"},
        {"a; kesprog2^", "a; kesprog2 ^"},
        {"a && kesprog2^", "a && kesprog2 ^"},
        {"a || kesprog2^", "a || kesprog2 ^"},
        {"(kesprog2^", "(kesprog2 ^"},
        {"echo 'a|b' kesprog2^", "echo 'a|b' kesprog2^"},  // a quoted pipe separates nothing
        {"unal^", "unalias ^"},                            // built-ins and aliases from the shell
        {"myal^", "myalias ^"},
        {"ls unal^", "ls unal^"},
        {"locald^", "localdir/^"},  // then directories and files as before
        {"localf^", "localfile ^"},
        {"./kesin^", "./kesinhere ^"},   // a directory part: files only
        {"odd^", "'odd'\"'\"'name' ^"},  // quoted as one word for sh
        {"kesprog2^ rest", "kesprog2 ^rest"},
    };
    for (const Case& c : cases) EXPECT_EQ(tab(c.before), c.after) << c.before;
}

TEST_F(CommandWord, ProgramListingIsKeptUntilPathOrADirectoryChanges) {
    age(bin_.path());
    age(more_.path());
    age(cwd_.path());
    PathPrograms programs;
    const std::vector<std::string> first = programs.names();
    EXPECT_EQ(programs.reads(), 3u);
    EXPECT_EQ(first, (std::vector<std::string>{"kesinhere", "keslink", "kesprog1", "kesprog2", "odd'name"}));
    programs.names();
    EXPECT_EQ(programs.reads(), 0u);
    // A program added (the directory's time moves) is seen; only that directory is read.
    make_program(more_.path() + "/kesnew");
    EXPECT_EQ(programs.names().size(), first.size() + 1);
    EXPECT_EQ(programs.reads(), 1u);
    // The empty entry follows the working directory.
    harness::TempDir elsewhere;
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    EXPECT_EQ(programs.names().size(), first.size());
    ASSERT_EQ(::chdir(cwd_.path().c_str()), 0);
    // Another PATH is another listing.
    ::setenv("PATH", more_.path().c_str(), 1);
    EXPECT_EQ(programs.names(), (std::vector<std::string>{"keslink", "kesnew", "kesprog1"}));
    ::unsetenv("PATH");
    programs.names();  // the default search path: no crash, read afresh
    EXPECT_GT(programs.reads(), 0u);
}

TEST_F(CommandWord, VariableNamesInEveryForm) {
    ::setenv("KESVAR_ALPHA", "1", 1);
    ::setenv("KESVAR_BETA", "1", 1);
    ::setenv("KESVAR_BETTER", "1", 1);
    ::setenv("KESVAR_ONLY", "1", 1);
    ::putenv(const_cast<char*>("KESVAR_ONLY-X=1"));  // no sh reference can name it
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"echo $KESVAR_A^", "echo $KESVAR_ALPHA^"},
        {"echo ${KESVAR_A^", "echo ${KESVAR_ALPHA}^"},
        {"echo $kesvar_a^", "echo $KESVAR_ALPHA^"},
        {"echo $KESVAR_B^", "echo $KESVAR_BET^"},
        {"echo $KESVAR_O^", "echo $KESVAR_ONLY^"},
        {"echo \"$KESVAR_A^", "echo \"$KESVAR_ALPHA^"},
        {"echo x/$KESVAR_A^", "echo x/$KESVAR_ALPHA^"},
        {"$KESVAR_A^", "$KESVAR_ALPHA^"},
        {"echo $KESVAR_A^ x", "echo $KESVAR_ALPHA^ x"},
        {"set X=%kesvar_a^", "set X=%KESVAR_ALPHA%^"},
        {"set X=%KESVAR_ONLY%y%KESVAR_A^", "set X=%KESVAR_ONLY%y%KESVAR_ALPHA%^"},
        {"echo '$KESVAR_A^", "echo '$KESVAR_A^"},  // not expanded in single quotes
        {"echo \\$KESVAR_A^", "echo \\$KESVAR_A^"},
        {"echo %KESVAR_A^", "echo %KESVAR_A^"},                            // % references belong to set
        {"set %KESVAR_A^", "set %KESVAR_A^"},                              // ... in the value
        {"set X=%KESVAR_ONLY%KESVAR_A^", "set X=%KESVAR_ONLY%KESVAR_A^"},  // a closing one
        {"echo $1KESVAR^", "echo $1KESVAR^"},
    };
    for (const Case& c : cases) EXPECT_EQ(tab(c.before), c.after) << c.before;
    for (const char* n : {"KESVAR_ALPHA", "KESVAR_BETA", "KESVAR_BETTER", "KESVAR_ONLY", "KESVAR_ONLY-X"})
        ::unsetenv(n);
}

TEST_F(CommandWord, SecondTabListsWhileTheWordIsAmbiguous) {
    // First Tab: nothing to add; the next in a row lists, and again after that.
    EXPECT_EQ(tab("kesprog^"), "kesprog^");
    EXPECT_FALSE(relisted_);
    EXPECT_EQ(tab("kesprog^", true), "kesprog^");
    EXPECT_TRUE(relisted_);
    EXPECT_EQ(tab("kesprog^", true), "kesprog^");
    EXPECT_TRUE(relisted_);
    // Not in a row: no listing.
    EXPECT_EQ(tab("kesprog^"), "kesprog^");
    EXPECT_FALSE(relisted_);
    // A first Tab that inserted what they share: the second lists just the same.
    EXPECT_EQ(tab("kesp^"), "kesprog^");
    EXPECT_FALSE(relisted_);
    EXPECT_EQ(tab("kesprog^", true), "kesprog^");
    EXPECT_TRUE(relisted_);
    // One candidate, or another line than the one left: never.
    EXPECT_EQ(tab("kesprog2^"), "kesprog2 ^");
    EXPECT_EQ(tab("kesprog2 ^", true), "kesprog2 ^");
    EXPECT_FALSE(relisted_);
    // Other modes do what they did.
    Completer cycle(drives_, CompletionMode::cycle);
    EXPECT_NE(cycle.complete_word("ls localf", 9, true).show, CompletionReply::Show::listing);
}

TEST(Listing, RowsGoDownTheColumns) {
    struct Case {
        std::vector<std::string> names;
        int cols;
        std::vector<std::string> rows;
    } cases[] = {
        {{"a", "bb", "c"}, 80, {"a   bb  c"}},
        {{"n1", "n2", "n3", "n4", "n5"}, 8, {"n1  n4", "n2  n5", "n3"}},
        {{"long-name", "x"}, 5, {"long-name", "x"}},  // wider than the screen
        {{"x\x1b[2J", "y"}, 80, {"x^[[2J  y"}},       // shown through visible()
        {{}, 80, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(listing_rows(c.names, c.cols), c.rows);
}

TEST(Listing, AsksAboveAHundredOrAScreensHeight) {
    EXPECT_FALSE(listing_asks(100, 5, 25));
    EXPECT_TRUE(listing_asks(101, 5, 25));
    EXPECT_FALSE(listing_asks(50, 24, 25));
    EXPECT_TRUE(listing_asks(50, 25, 25));
}

}  // namespace
