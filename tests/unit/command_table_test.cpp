// The table of command words against what reads it: every word the dispatcher keeps to itself
// is offered by completion and has a topic of the help (or says why not), every topic is
// reached by its own word, and no word is there twice.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/util.h"
#include "interp/builtins/table.h"
#include "interp/command_names.h"
#include "interp/dispatch.h"
#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"
#include "tests/unit/recording_launcher.h"

namespace {

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

struct WithLauncher {
    RecordingLauncher launcher;
};

// In an empty directory of its own, so that no folder named like a word is entered instead.
class CommandTable : protected WithLauncher, public LanguageTest {
protected:
    CommandTable() : LanguageTest(launcher) {}
    void SetUp() override {
        old_cwd_ = ::getcwd(nullptr, 0);
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(::chdir(old_cwd_), 0);
        std::free(old_cwd_);
    }

    // The shell keeps the line to itself: it never reaches the launch step ("exit" ends the
    // shell, which keeps it too). A built-in may still run something of its own.
    bool shell_takes(const std::string& line) {
        reset();
        launcher = RecordingLauncher();
        std::fflush(stdout);
        std::fflush(stderr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bool launched = false;
        try {
            launched = dispatch_line(shell_, line).launched;
        } catch (const ShellExit&) {}
        std::fflush(stdout);
        std::fflush(stderr);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        return !launched;
    }

    harness::TempDir dir_;
    char* old_cwd_ = nullptr;
};

TEST(CommandWords, EachWordOnceAndEachRowComplete) {
    std::set<std::string> seen;
    for (const CommandWord& w : command_words()) {
        ASSERT_NE(w.name, nullptr);
        EXPECT_TRUE(seen.insert(to_lower_ascii(w.name)).second)
            << w.name << ": a second row is never reached";
        const HelpTopic& help = w.help;
        if (w.place == Place::help_only) {
            EXPECT_EQ(w.run, nullptr) << w.name;
            EXPECT_FALSE(w.offered) << w.name << ": a topic alone is no command";
            EXPECT_FALSE(help.lines.empty()) << w.name;
        } else {
            EXPECT_NE(w.run, nullptr) << w.name;
            EXPECT_NE(help.lines.empty(), help.none == nullptr)
                << w.name << ": a command has topic lines or says why it has none, not both";
        }
        EXPECT_TRUE(help.item == nullptr || !help.lines.empty()) << w.name << ": listed, but says nothing";
    }
}

TEST_F(CommandTable, EveryCommandWordIsTakenAndOfferedAndEveryOfferedWordIsTaken) {
    std::vector<std::string> offered = command_names(shell_);
    for (const CommandWord& w : command_words()) {
        const bool is_command = w.place != Place::help_only;
        // In any letter case, as the dispatcher compares command words.
        for (const std::string& typed : {std::string(w.name), upper(w.name)}) {
            EXPECT_EQ(shell_takes(typed), is_command) << typed;
        }
        const bool in_completion = std::count(offered.begin(), offered.end(), w.name) > 0;
        EXPECT_EQ(in_completion, w.offered) << w.name;
        // Only a word sh would take for a pattern ("?") is kept out of completion.
        const bool pattern = std::string_view(w.name).find_first_of("?*[") != std::string_view::npos;
        if (is_command && !pattern) {
            EXPECT_TRUE(in_completion) << w.name << ": taken, but never offered";
        }
    }
    // Completion offers nothing else (no aliases are defined here), and each word once.
    for (const std::string& name : offered) {
        EXPECT_NE(command_named(name), nullptr) << name;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), name), 1) << name;
    }
    EXPECT_FALSE(shell_takes("kesno-such-command"));
}

TEST_F(CommandTable, EachTopicIsReachedByItsOwnWord) {
    // An earlier topic matched by prefix would take a later word that begins with it.
    for (const CommandWord& w : command_words()) {
        if (w.help.lines.empty()) continue;
        std::string expected;
        for (const char* line : w.help.lines) expected += line;
        for (const std::string& topic : {std::string(w.name), upper(w.name)}) {
            reset();
            EXPECT_EQ(run({"? " + topic}).out, expected) << topic;
        }
        if (w.help.match == TopicMatch::prefix) {
            reset();
            EXPECT_EQ(run({"? " + std::string(w.name) + "s"}).out, expected) << w.name;
        }
    }
}

TEST_F(CommandTable, TheTopicListIsTheListedRowsInTableOrder) {
    std::string expected = "? <item>, where item is any of the following:\n";
    for (const CommandWord& w : command_words()) {
        if (w.help.item != nullptr) expected += std::string("\t") + w.help.item + "\n";
    }
    EXPECT_EQ(run({"?"}).out, expected);
}

TEST_F(CommandTable, IsCommandWordKnowsBuiltinsAliasesAndAssociations) {
    run({"alias ll = ls -l", "ext txt = view %1", "ext class = java %1"});
    // The dispatcher would find this data file for the bare word "Hello"; the tables alone
    // cannot tell, and no file is looked at.
    dir_.file("Hello.class", "");
    struct Case {
        const char* word;
        bool known;
    } cases[] = {
        {"kill", true},
        {"KILL", true},
        {"\"kill\"", true},
        {"cd", true},
        {"?", true},
        {"exit", true},
        {"ll", true},
        {"LL", true},
        {"notes.txt", true},
        {"NOTES.TXT", true},
        {"'my notes.txt'", true},
        {"file", false},
        {"keys", false},
        {"ls", false},
        {"", false},
        {"killer", false},
        {"notes.txt.bak", false},
        {"Hello.class", true},
        {"Hello", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_command_word(shell_, c.word), c.known) << c.word;
}

}  // namespace
