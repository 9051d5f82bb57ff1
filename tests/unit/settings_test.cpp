// Settings files read with "source", and alias files written with "alias -w".
#include "interp/settings.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The test framework builds a new fixture object for each test, so files made in one test's
// directory are not seen by the next.
class Settings : public LanguageTest {
protected:
    harness::TempDir dir;
};

TEST_F(Settings, LinesRunInOrderAndOnlySourceIsRecorded) {
    const std::string f = dir.file("rc",
                                   "# a comment\n"
                                   "\n"
                                   "alias ll = echo listed\n"
                                   "-x echo dash-x\n"
                                   "EXEC echo exec-line\n"
                                   "execute whatever\n"  // runs "ute whatever", which fails
                                   "Exec:echo colon\n"   // "Exec" and one character skipped
                                   "-x false\n"          // results of -x and Exec are ignored
                                   "  # not a comment: reaches the launch step as a command\n"
                                   "ll\n"
                                   "echo last line without an end");
    const Output o = run({"source " + f});
    // A command run from the file is followed by an empty line, so a bare "\n" stands for one that
    // printed nothing here, such as "-x false". The "#" line, the empty line and the alias
    // definition add nothing at all. Using ll prints its expansion, "echo listed", before the
    // result.
    EXPECT_EQ(o.out,
              "dash-x\n\n"
              "exec-line\n\n"
              "\n"
              "colon\n\n"
              "\n"
              "\n"
              "echo listed\nlisted\n\n"
              "last line without an end\n\n");
    EXPECT_EQ(history(), std::vector<std::string>{"source " + f});
    run({"echo typed"});  // recording is back on once the file is read
    EXPECT_EQ(history().back(), "echo typed");
}

TEST_F(Settings, AFailingCommandStopsTheReading) {
    const std::string f = dir.file("rc", "echo before\nnosuchcommand-kes arg\necho after\n");
    const Output o = run({"source " + f});
    EXPECT_NE(o.out.find("before\n"), std::string::npos);
    // The message quotes the offending line whole, arguments included, and goes to the standard
    // output.
    EXPECT_NE(o.out.find("Unrecognizable line in file. Reading terminated.\n'nosuchcommand-kes arg'\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("after"), std::string::npos);
}

TEST_F(Settings, CarriageReturnLineEndsAndMissingFiles) {
    // If the CR stayed on the line, it would end up in the alias texts and the listing would show
    // "b\r" instead of "b".
    const std::string f = dir.file("rc", "alias a = b\r\nalias c = d\r\n");
    Output o = run({"source \"" + f + "\"", "alias"});
    EXPECT_EQ(o.out, "a = b\nc = d\n");
    // A missing path and a directory get different messages, and the first failure does not keep
    // the second command from running.
    o = run({"source " + dir.path() + "/missing", "source " + dir.path()});
    EXPECT_EQ(o.out, "cannot find file '" + dir.path() + "/missing'\n" + "file '" + dir.path() +
                         "' is not a regular file: not read\n");
}

TEST_F(Settings, TildeInTheSourceArgument) {
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = std::getenv("HOME");
    ::setenv("HOME", dir.path().c_str(), 1);
    dir.file("rc", "alias fromhome = yes\n");
    const Output o = run({"source ~/rc", "alias fromhome"});
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(o.out, "fromhome = yes\n");
}

TEST_F(Settings, AnOverlongLineIsRefusedNotRunInPieces) {
    const std::string f =
        dir.file("rc", "echo first\necho " + std::string(1100, 'x') + " ; echo piece\necho after\n");
    const Output o = run({"source " + f});
    EXPECT_NE(o.out.find("first\n"), std::string::npos);
    // Compared whole, so neither a second refusal nor any other error text may appear.
    EXPECT_EQ(o.err, "line longer than 1023 characters: not run\n");
    EXPECT_EQ(o.out.find("piece"), std::string::npos);
    EXPECT_EQ(o.out.find("xxx"), std::string::npos);
    EXPECT_NE(o.out.find("after\n"), std::string::npos) << o.out;
    // At the limit exactly (CR LF ending included) the line runs.
    const std::string g = dir.file("rc2", "echo " + std::string(kTypedMax - 5, 'y') + "\r\n");
    // "echo " takes five characters, so the line is exactly kTypedMax long before its CR LF. The
    // newline right after the last y shows that the CR was dropped.
    EXPECT_NE(run({"source " + g}).out.find(std::string(kTypedMax - 5, 'y') + "\n"), std::string::npos);
}

TEST_F(Settings, NestedSourceKeepsRecordingOffAndASelfSourceIsRefused) {
    const std::string inner = dir.file("inner", "alias in = 1\necho inner-ran\n");
    const std::string outer = dir.file(
        "outer", "source " + inner + "\necho outer-after\nsource " + dir.path() + "/outer\nalias out = 2\n");
    const Output o = run({"source " + outer, "alias"});
    EXPECT_NE(o.out.find("inner-ran\n"), std::string::npos);
    EXPECT_NE(o.out.find("outer-after\n"), std::string::npos);
    // Refusing the self-source does not end the reading of outer: its last line still runs, which
    // is why "out = 2" is in the listing below.
    EXPECT_NE(o.out.find("file '" + dir.path() + "/outer' is already being read\n"), std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("in = 1\nout = 2\n"), std::string::npos);
    // If the end of inner switched recording back on, "echo outer-after" and the later lines of
    // outer would be in the history as well.
    EXPECT_EQ(history(), (std::vector<std::string>{"source " + outer, "alias"}));
}

// The chain is f0 to f70, with the echo only in the last file. The nesting limit must stay below
// that depth for this test to reach it; a higher limit needs a larger kFiles.
TEST_F(Settings, AChainDeeperThanTheNestingLimitStopsWithAMessage) {
    // Each file sources the next; no file is read twice, so only the depth limit ends it.
    constexpr int kFiles = 70;
    dir.file("f" + std::to_string(kFiles), "echo bottom-reached\n");
    for (int i = kFiles - 1; i >= 0; --i)
        dir.file("f" + std::to_string(i), "source " + dir.path() + "/f" + std::to_string(i + 1) + "\n");
    const Output o = run({"source " + dir.path() + "/f0", "echo still-here"});
    EXPECT_NE(o.err.find("Commands nested too deeply: source "), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("bottom-reached"), std::string::npos);
    EXPECT_NE(o.out.find("still-here\n"), std::string::npos);
}

// The line "e one" expands to "echo one" in the middle of the file. If finishing the expansion
// restored recording, "echo two" would show up in the history.
TEST_F(Settings, AnAliasExpansionInAFileKeepsRecordingOff) {
    const std::string f = dir.file("rc", "alias e = echo %1\ne one\necho two\n");
    run({"source " + f});
    EXPECT_EQ(history(), std::vector<std::string>{"source " + f});
}

TEST_F(Settings, AliasFileRoundTrip) {
    // These are texts that a careless writer or reader would change: further equals signs, percent
    // signs, quotes, an empty name, a tab and double spaces, a text that itself begins with "=",
    // and a tilde with a hash.
    const std::vector<std::string> definitions = {
        "alias ll = ls -l",
        "alias eq = a=b == c",
        "alias pct = echo 100%% %1 %PATH%",
        "alias q = echo \"quoted text\" 'single'",
        "alias = emptyname",
        "alias t = x\ty  z",
        "alias lead ==starts with equals",
        "alias tilde = cat ~/x # hash",
    };
    run(definitions);
    // A copy, since the list in the shell is cleared before the file is read back.
    const std::vector<Alias> before = shell_.aliases;
    const std::string f = dir.path() + "/aliases";
    Output o = run({"alias -w " + f});
    EXPECT_EQ(o.out, "8 aliases written to file '" + f + "'.\n");
    // The first definition with its newline is 17 characters, and "alias e" makes 24. The file
    // thus holds alias commands, in the order of definition, that "source" can run.
    EXPECT_EQ(slurp(f).substr(0, 24), "alias ll = ls -l\nalias e");
    run({"clear alias", "source " + f});
    // Must hold before the loop, which indexes both lists by the same position.
    ASSERT_EQ(shell_.aliases.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(shell_.aliases[i].name, before[i].name);
        EXPECT_EQ(shell_.aliases[i].text, before[i].text);
    }
    shell_.aliases.clear();
    run({"alias one = 1"});
    EXPECT_EQ(run({"alias -w " + f}).out, "1 alias written to file '" + f + "'.\n");
}

TEST_F(Settings, ALongDefinitionStillReadsBack) {
    // Written in the spaced form seen in the round trip, "alias n = ", this definition would be
    // two characters longer than the line typed here, so one that just fits when typed could
    // outgrow the limit when read back.
    const std::string text(kTypedMax - 8, 'z');  // "alias n=" and the text fill a whole line
    run({"alias n=" + text});
    const std::string f = dir.path() + "/aliases";
    run({"alias -w " + f, "clear alias", "source " + f});
    ASSERT_EQ(shell_.aliases.size(), 1u);
    EXPECT_EQ(shell_.aliases[0].text, text);
}

TEST_F(Settings, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string f = dir.file("aliases", "alias old = kept\n");
    ::chmod(f.c_str(), 0640);
    // Two texts of 400 characters make the new file far larger than the 100 bytes allowed below,
    // so the write has to fail part way.
    run({"alias a = " + std::string(400, 'a'), "alias b = " + std::string(400, 'b')});

    // A disk that fills up: writes beyond 100 bytes fail.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again. SIGXFSZ is ignored meanwhile, as by default it would kill the test instead
    // of letting the write fail with EFBIG.
    small.rlim_cur = 100;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const Output o = run({"alias -w " + f});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_EQ(o.out, "error writing aliases to file '" + f + "'\n");
    EXPECT_EQ(o.err, "kestrune: " + f + ": " + std::strerror(EFBIG) + "\n");  // and why
    // The old content survives only if the new one is not written straight over it.
    EXPECT_EQ(slurp(f), "alias old = kept\n");
    // No temporary file left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    // A target that cannot be replaced, and a folder that does not exist.
    dir.mkdir("adir");
    // The size limit is back to normal by now, so these two failures come from the targets
    // themselves.
    EXPECT_EQ(run({"alias -w " + dir.path() + "/adir"}).out,
              "error writing aliases to file '" + dir.path() + "/adir'\n");
    EXPECT_EQ(run({"alias -w " + dir.path() + "/no/such/aliases"}).out,
              "error writing aliases to file '" + dir.path() + "/no/such/aliases'\n");
}

// Mode 0604 is not what a new file gets under the common umasks, so finding it afterwards means
// that it was carried over from the old file.
TEST_F(Settings, ARewriteKeepsTheModeAndReplacesALinkInsteadOfFollowingIt) {
    const std::string f = dir.file("aliases", "old\n");
    ::chmod(f.c_str(), 0604);
    const std::string victim = dir.file("victim", "precious\n");
    ::symlink(victim.c_str(), (dir.path() + "/link").c_str());
    run({"alias a = b", "alias -w " + f, "alias -w " + dir.path() + "/link"});
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(slurp(f), "alias a = b\n");
    EXPECT_EQ(slurp(victim), "precious\n");
    // Reading through the link gives the new aliases while victim is unchanged, so the name must
    // now belong to a file of its own.
    EXPECT_EQ(slurp(dir.path() + "/link"), "alias a = b\n");
}

}  // namespace
