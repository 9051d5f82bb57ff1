// Lines the user typed, in a folder and among names that another user chose, through the real
// program: they run as typed and never become something else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

constexpr uid_t kOther = 65534;  // nobody: the other user
constexpr const char kPath[] = "/usr/local/bin:/usr/bin:/bin";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A folder anyone may write, as /tmp is, with the shell started in it.
struct SharedFolder {
    SharedFolder() : path(harness::real_path(dir.mkdir("shared"))) {
        ::chmod(path.c_str(), 0777);
        options.cwd = path;
        options.env["PROMPT"] = "@";
        options.env["PATH"] = kPath;
        options.env["KESTRUNE_HISTFILE"] = "";
    }
    TempDir dir;
    std::string path;
    RunOptions options;
};

// A directory named like the whole of a typed line does not turn the line into a "cd": the
// line's first word is a command, so the line runs as that command.
TEST(HostileLines, ADirectoryNamedLikeTheLineNeverTurnsACommandIntoACd) {
    SharedFolder f;
    struct Case {
        const char* line;
        const char* output;  // what the line writes when it runs as the command it is
    } cases[] = {
        {"echo planted", "planted\n\n"},                  // a program along PATH
        {"ls -d .", ".\n\n"},                             // the same with an option
        {"umask 022", "\n"},                              // one of sh's own commands
        {"ll here", "via alias here\n\n"},                // an alias
        {"notes.txt here", "opened notes.txt here\n\n"},  // an association
        {"ext", "txt = echo opened %1\n"},                // a command of the shell's
        {"'echo' quoted", "quoted\n\n"},                  // the first word as sh reads it
    };
    std::string input = "alias ll = echo via alias\next txt = echo opened %1\n";
    for (const Case& c : cases) {
        f.dir.mkdir(std::string("shared/") + c.line);
        input += std::string(c.line) + "\npwd\n";
    }
    // A line whose first word is no command still enters the directory it names.
    f.dir.mkdir("shared/my projects");
    input += "my projects\npwd\n";
    const auto r = run_shell(input, f.options);
    // Each line wrote what its command writes, and the directory stayed where it was.
    for (const Case& c : cases) {
        EXPECT_TRUE(has(r.out, "@" + std::string(c.line) + "\n" + c.output + "@pwd\n" + f.path + "\n"))
            << c.line << "\n"
            << r.out;
    }
    EXPECT_TRUE(has(r.out, "@my projects\n@pwd\n" + f.path + "/my projects\n")) << r.out;
}

// A list after "cd" runs as sh reads it when its first directory is there: another user's
// directory named like the whole list ("d && make") does not take the user into it instead,
// with the rest of the list not run.
TEST(HostileLines, ADirectoryNamedLikeAListNeverTakesTheListsPlace) {
    SharedFolder f;
    f.dir.mkdir("shared/d");
    struct Case {
        const char* line;
        const char* output;  // what the list wrote; the shell is in d after each
    } cases[] = {
        {"cd d && echo ran", "ran\n\n"},
        {"cd d; echo ran", "ran\n\n"},
        {"cd d;echo ran", "ran\n\n"},
        {"cd d || echo ran", ""},
        {"cd d && cd . && echo ran", "ran\n\n"},
    };
    std::string input;
    for (const Case& c : cases) {
        f.dir.mkdir(std::string("shared/") + (c.line + 3));
        input += "cd " + f.path + "\n" + c.line + "\npwd\n";
    }
    const auto r = run_shell(input, f.options);
    for (const Case& c : cases) {
        EXPECT_TRUE(has(r.out, "@" + std::string(c.line) + "\n" + c.output + "@pwd\n" + f.path + "/d\n"))
            << c.line << "\n"
            << r.out;
    }
}

// What "~" gives is one word to sh, as sh's own tilde expansion is: a home directory that holds
// blanks or "$(...)" (HOME as another user left it, with su or sudo -E) is neither split nor run.
TEST(HostileLines, AHomeDirectoryIsOneWordWhateverItHolds) {
    SharedFolder f;
    const std::string home = f.dir.mkdir("shared/h o/$(touch PWNED)");
    f.options.env["HOME"] = home;
    struct Case {
        const char* line;
        std::string output;
    } cases[] = {
        {"echo ~", home + "/\n"},
        {"echo ~/x ~/y", home + "/x " + home + "/y\n"},
        {"ls -d ~", home + "/\n"},
        {"rd ~/gone", "rmdir: failed to remove '" + home + "/gone'"},
    };
    std::string input;
    for (const Case& c : cases) input += std::string(c.line) + "\n";
    const auto r = run_shell(input, f.options);
    for (const Case& c : cases) {
        EXPECT_TRUE(has(r.out + r.err, c.output)) << c.line << "\n" << r.out << r.err;
    }
    EXPECT_NE(::access((f.path + "/PWNED").c_str(), F_OK), 0) << r.out;
    EXPECT_FALSE(has(r.err, "cannot access")) << r.err;
}

// A name quoted as completion writes it stays one word where the shell takes words from a line:
// "$*" (the newest entry's last word) and an alias's %1. Split at its blanks, this one would run
// the command inside it.
TEST(HostileLines, AQuotedNameStaysOneWordInLastWordAndAliasArguments) {
    SharedFolder f;
    const std::string name = "x ;touch${IFS}PWNED;#";
    f.dir.file("shared/" + name, "data\n");
    f.dir.file("shared/" + name + ".md", "data\n");
    const std::string quoted = "'" + name + "'";
    struct Case {
        std::string lines;
        std::string output;
    } cases[] = {
        {"true " + quoted + "\necho $*\n", "echo " + quoted + "\n" + name + "\n"},
        {"alias bak = cp %1 %1.bak\nbak " + quoted + "\nls *.bak\n", name + ".bak\n"},
        // An association's %1 is the typed word, quotes and all.
        {"ext md = cp %1 %1.bak\n'" + name + ".md'\nls *.bak\n", name + ".md.bak\n"},
    };
    for (const Case& c : cases) {
        RunOptions o = f.options;
        o.args = {};  // the credits are on: an expansion is echoed before it runs
        const auto r = run_shell(c.lines, o);
        EXPECT_TRUE(has(r.out, c.output)) << c.lines << "\n" << r.out << r.err;
        EXPECT_NE(::access((f.path + "/PWNED").c_str(), F_OK), 0) << c.lines << "\n" << r.out;
        ::unlink((f.path + "/PWNED").c_str());
    }
}

// An unset %NAME% adds nothing, so no search path gets a relative entry from it; the library
// path programs get holds only absolute entries, and a PATH left with a relative one says so.
TEST(HostileLines, NoRelativeEntryReachesTheSearchPathsUnseen) {
    SharedFolder f;
    f.options.env["LD_LIBRARY_PATH"] = "lib:/inherited:";
    const std::string show_ld = "sh -c 'echo \"LD=$LD_LIBRARY_PATH\"'\n";
    const auto r = run_shell(show_ld +
                                 "set BEGINLIBPATH=%BEGINLIBPATH%;/opt/lib\n"
                                 "set BEGINLIBPATH\n" +
                                 show_ld + "set ENDLIBPATH=end;/e\n" + show_ld +
                                 "set PATH=%TOOLS%:%PATH%\n"
                                 "set PATH\n"
                                 "set PATH=/usr/bin:/bin\n"
                                 "export PATH=bin:.:/usr/bin:/bin\n",
                             f.options);
    EXPECT_TRUE(has(r.out, "@sh -c 'echo \"LD=$LD_LIBRARY_PATH\"'\nLD=/inherited\n")) << r.out;
    EXPECT_TRUE(has(r.out, "BEGINLIBPATH = ;/opt/lib\n")) << r.out;
    EXPECT_TRUE(has(r.out, "LD=/opt/lib:/inherited\n")) << r.out;
    EXPECT_TRUE(has(r.out, "LD=/opt/lib:/inherited:/e\n")) << r.out;
    EXPECT_TRUE(has(r.out, "PATH = :" + std::string(kPath) + "\n")) << r.out;
    EXPECT_EQ(count(r.err,
                    "PATH holds entries that are not absolute, looked up from the current directory: "
                    "''\n"),
              1u)
        << r.err;
    EXPECT_EQ(count(r.err,
                    "PATH holds entries that are not absolute, looked up from the current directory: "
                    "'bin', '.'\n"),
              1u)
        << r.err;
    EXPECT_EQ(
        count(r.err, "ENDLIBPATH holds entries that are not absolute, which programs do not get: 'end'\n"),
        1u)
        << r.err;
    EXPECT_EQ(count(r.err, "holds entries"), 3u) << r.err;
}

// A bare word finds a data file for its association by itself: one that another user owns (or
// a link of theirs) never decides what runs. A name typed with its extension is the user's own
// choice and opens whoever owns the file.
TEST(HostileLines, ABareWordIsAssociatedOnlyWithTheUsersOrRootsDataFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's file";
    SharedFolder f;
    // Sticky, as /tmp is: another user's names are added beside root's, never put in its place.
    ASSERT_EQ(::chmod(f.path.c_str(), 01777), 0);
    const std::string planted = f.dir.file("shared/gradle.class", "planted\n");
    ASSERT_EQ(::chown(planted.c_str(), kOther, static_cast<gid_t>(-1)), 0);
    f.dir.file("shared/Report.class", "root's\n");
    const std::string link = f.path + "/Linked.class";
    ASSERT_EQ(::symlink((f.path + "/Report.class").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), kOther, static_cast<gid_t>(-1)), 0);
    struct Case {
        const char* line;
        bool associated;
    } cases[] = {
        {"gradle build", false},
        {"Linked x", false},
        {"gradle.class build", true},
        {"Report arg", true},
    };
    std::string input = "ext class = echo ASSOCIATED %1\n";
    for (const Case& c : cases) input += std::string(c.line) + "\n";
    const auto r = run_shell(input, f.options);
    for (const Case& c : cases) {
        const std::string line = c.line;
        const std::string word = line.substr(0, line.find(' '));
        EXPECT_EQ(has(r.out, "@" + line + "\nASSOCIATED " + word), c.associated) << line << "\n" << r.out;
    }
    EXPECT_TRUE(has(r.err, "gradle: not found")) << r.err;
}

// A bare word's data file counts only where no one else could have put it there: in a folder
// that another user owns or may write, a file of root's could be one moved in from elsewhere
// (say a drive's database, which holds names of that user's choosing, renamed "gradle.cmd").
TEST(HostileLines, ABareWordsDataFileCountsOnlyInFoldersNoOneElseCouldChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    enum class Change { none, anyone_writes, sticky, other_owner, other_group_writes, file_anyone_writes };
    struct Case {
        const char* what;
        Change change;
        bool associated;
    } cases[] = {
        {"the user's own folder", Change::none, true},
        {"a sticky folder anyone may write", Change::sticky, true},
        {"a folder anyone may write", Change::anyone_writes, false},
        {"another user's folder", Change::other_owner, false},
        {"a folder another group may write", Change::other_group_writes, false},
        {"a file anyone may write", Change::file_anyone_writes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const std::string dir = harness::real_path(t.mkdir("work"));
        const std::string file = t.file("work/gradle.cmd", "echo FROM-THE-FILE\n");
        switch (c.change) {
        case Change::none: break;
        case Change::anyone_writes: ASSERT_EQ(::chmod(dir.c_str(), 0777), 0); break;
        case Change::sticky: ASSERT_EQ(::chmod(dir.c_str(), 01777), 0); break;
        case Change::other_owner: ASSERT_EQ(::chown(dir.c_str(), kOther, static_cast<gid_t>(-1)), 0); break;
        case Change::other_group_writes:
            ASSERT_EQ(::chown(dir.c_str(), static_cast<uid_t>(-1), kOther), 0);
            ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
            break;
        case Change::file_anyone_writes: ASSERT_EQ(::chmod(file.c_str(), 0666), 0); break;
        }
        RunOptions o;
        o.cwd = dir;
        o.env["PROMPT"] = "@";
        o.env["PATH"] = kPath;
        o.env["KESTRUNE_HISTFILE"] = "";
        const auto r = run_shell("ext cmd = sh %1.cmd\ngradle build\n", o);
        EXPECT_EQ(has(r.out, "FROM-THE-FILE"), c.associated) << r.out << r.err;
        EXPECT_EQ(has(r.err, "gradle: not found"), !c.associated) << r.err;
    }
}

// A data file's name as completion writes it, in quotes, opens with its association: the
// command word is read as the shell's own commands read a path.
TEST(HostileLines, AQuotedDataFileNameOpensWithItsAssociation) {
    SharedFolder f;
    f.dir.file("shared/my notes.txt", "NOTES\n");
    f.dir.file("shared/it's.txt", "QUOTE\n");
    struct Case {
        const char* line;
        const char* output;
    } cases[] = {
        {"'my notes.txt'", "NOTES\n"},
        {"\"my notes.txt\"", "NOTES\n"},
        {"'it'\"'\"'s.txt'", "QUOTE\n"},
        {"'my notes.txt' more", "NOTES\n"},
    };
    std::string input = "ext txt = cat %1\n";
    for (const Case& c : cases) input += std::string(c.line) + "\n";
    const auto r = run_shell(input, f.options);
    for (const Case& c : cases) {
        EXPECT_TRUE(has(r.out, "@" + std::string(c.line) + "\n" + c.output)) << c.line << "\n" << r.out;
    }
    EXPECT_FALSE(has(r.err, "not found")) << r.err;
}

}  // namespace
