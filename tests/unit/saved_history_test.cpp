// The history file through the real program: where it lives, what goes in and what comes back
// at the next start, shells writing it side by side, the trim under its lock, and every way
// the file or its folder can be unfit, none of which stops the shell. Only lines typed at a
// terminal are saved, so the shells here run in one (the pty harness).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/run_shell.h"
#include "tests/unit/typed_lines.h"

using harness::read_file;
using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

// A last piece without a line end still counts as a line, and a final line end adds no empty one:
// "a\nb" and "a\nb\n" both give two entries. Tests that care about the final line end compare the
// whole text instead.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Given args replace the default list rather than add to it, so a caller that passes its own must
// repeat "-q".
RunOptions with_file(const std::string& path, std::vector<std::string> args = {"-q"}) {
    RunOptions o;
    o.args = std::move(args);
    o.env["KESTRUNE_HISTFILE"] = path;
    return o;
}

using typed::saving_to;

// A paste: text, tabs and all, never keys.
std::string pasted(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

// The search resumes one character past each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// lstat looks at a link itself, not at its target. A path that cannot be looked up gives 0, which
// fails the comparisons with 0600 and 0700 just as wrong permissions do.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A small tmpfs, read-only or filled to the last block (after the files `planted` are written
// to it); always unmounted. Needs root.
class SmallDisk {
public:
    explicit SmallDisk(bool read_only, const std::map<std::string, std::string>& planted = {}) {
        if (::geteuid() != 0) return;
        root_ = std::filesystem::canonical(dir_.path()).string() + "/disk";
        std::filesystem::create_directory(root_);
        mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, "size=64k") == 0;
        for (const auto& [name, content] : planted)
            std::ofstream(root_ + "/" + name, std::ios::binary) << content;
        if (mounted_ && !read_only) {
            std::ofstream out(root_ + "/filler", std::ios::binary);
            const std::string block(4096, 'z');
            for (int i = 0; i < 64 && out; ++i) out << block << std::flush;
        }
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool ready() const { return mounted_; }
    const std::string& root() const { return root_; }

private:
    TempDir dir_;
    std::string root_;
    bool mounted_ = false;
};

}  // namespace

TEST(SavedHistory, WhereTheFileLives) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* expected;  // under the run's HOME; "" when nothing is saved
    };
    const std::vector<Case> cases = {
        {"the default", {}, "/.local/state/kestrune/history"},
        {"XDG_STATE_HOME", {{"XDG_STATE_HOME", "@/state"}}, "/state/kestrune/history"},
        {"a relative XDG_STATE_HOME is passed over",
         {{"XDG_STATE_HOME", "state"}},
         "/.local/state/kestrune/history"},
        {"KESTRUNE_HISTFILE", {{"KESTRUNE_HISTFILE", "@/mine"}, {"XDG_STATE_HOME", "@/state"}}, "/mine"},
        {"an empty KESTRUNE_HISTFILE turns saving off", {{"KESTRUNE_HISTFILE", ""}}, ""},
    };
    for (const Case& c : cases) {
        TempDir home;
        harness::SessionOptions o;
        o.env["HOME"] = home.path();
        for (auto [k, v] : c.env) {
            if (!v.empty() && v[0] == '@') v = home.path() + v.substr(1);
            o.env[k] = v;
        }
        const auto r = typed::run({"echo one"}, o);
        EXPECT_TRUE(r.typed) << c.what;
        EXPECT_EQ(r.out.find("kestrune:"), std::string::npos) << c.what << r.out;
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
            if (e.is_regular_file()) files.push_back(e.path().string().substr(home.path().size()));
        if (std::string(c.expected).empty()) {
            EXPECT_TRUE(files.empty()) << c.what << ": " << files.front();
            continue;
        }
        ASSERT_EQ(files, std::vector<std::string>{c.expected}) << c.what;
        const std::string file = home.path() + c.expected;
        EXPECT_EQ(read_file(file), "echo one\n") << c.what;
        EXPECT_EQ(mode_of(file), 0600u) << c.what;
        // Every folder the shell made is its owner's alone.
        for (std::string dir = file.substr(0, file.rfind('/')); dir != home.path();
             dir = dir.substr(0, dir.rfind('/')))
            EXPECT_EQ(mode_of(dir), 0700u) << c.what << ": " << dir;
    }
}

TEST(SavedHistory, TheNextShellStartsWithTheLastSessionsLines) {
    TempDir dir;
    const std::string file = dir.path() + "/history";
    // Consecutive repeats are one entry, in the session and in the file; a line typed with a
    // leading blank is the session's only; "clear" leaves the file alone.
    const auto first = typed::run(
        {"echo one", "echo one", " echo secret", pasted("\techo tabbed"), "h", "echo two", "clear", "h"},
        saving_to(file));
    EXPECT_TRUE(first.typed);
    EXPECT_NE(first.out.find("\t[1]:\techo one\n\t[2]:\techo secret\n\t[3]:\techo tabbed\n"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("no history"), std::string::npos);
    EXPECT_EQ(read_file(file), "echo one\necho two\n");

    const auto second = typed::run({"h", "!!", "!echo o"}, saving_to(file));
    EXPECT_NE(second.out.find("\t[1]:\techo one\n\t[2]:\techo two\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("\ntwo\n"), std::string::npos) << second.out;  // !! is the last session's line
    EXPECT_NE(second.out.find("\none\n"), std::string::npos) << second.out;
    // The recalled lines are recorded again (the first is the newest already).
    EXPECT_EQ(read_file(file), "echo one\necho two\necho one\n");
}

TEST(SavedHistory, StartUpTakesTheNewestFiftyEntriesItCanUse) {
    TempDir dir;
    // Long entries, each written three times, so the newest fifty lie across several of the
    // blocks the file is read back in; between them lines no history row can hold.
    std::string content = "echo " + std::string(3000, 'L') + "\n";
    std::vector<std::string> expected;
    for (int i = 1; i <= 80; ++i) {
        const std::string entry = "echo " + std::to_string(i) + " " + std::string(990, 'a' + i % 26);
        for (int k = 0; k < 3; ++k) content += entry + "\n";
        if (i % 10 == 0)
            content += std::string("echo nul\0here\n", 14) + "echo " + std::string(1100, 'x') + "\n";
        if (i > 30) expected.push_back(entry);
    }
    // Control bytes are data (listed visibly at a terminal); a line end may come as CR LF; what
    // follows the last line end is a line cut short and never an entry.
    const std::string whole = content + "echo \x1b[31mred\r\necho crlf\r\n";
    content = whole + "echo la";
    expected.erase(expected.begin(), expected.begin() + 2);
    expected.push_back("echo ^[[31mred");
    expected.push_back("echo crlf");
    const std::string file = dir.file("history", content);

    const auto r = typed::run({"h"}, saving_to(file, {"-q"}));
    EXPECT_TRUE(r.typed);
    EXPECT_EQ(r.out.find("kestrune:"), std::string::npos) << r.out;
    std::vector<std::string> listed;
    for (const std::string& line : lines_of(r.out)) {
        const std::size_t tab = line.find(":\t");
        if (line.rfind("\t[", 0) == 0 && tab != std::string::npos) listed.push_back(line.substr(tab + 2));
    }
    EXPECT_EQ(listed, expected);
    // The next entry takes the place of the cut line: joined to it, it would be another command.
    typed::run({"echo next"}, saving_to(file));
    EXPECT_EQ(read_file(file), whole + "echo next\n");
}

TEST(SavedHistory, ARunWithCommandOptionsLeavesTheFileOutOfIt) {
    TempDir dir;
    const std::string file = dir.file("history", "echo old\n");
    const auto r = run_shell("", with_file(file, {"-q", "-c", "h", "-c", "echo new"}));
    EXPECT_NE(r.err.find("no history"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(file), "echo old\n");
    // -x starts an interactive session: its commands see the saved lines, and are the session's
    // own, as they were not typed at the terminal; the lines typed there are saved.
    const auto x = typed::run({"h", "echo typed"}, saving_to(file, {"-q", "-x", "h", "-x", "echo new"}));
    EXPECT_TRUE(x.typed);
    EXPECT_NE(x.out.find("\t[1]:\techo old\n"), std::string::npos) << x.out;
    EXPECT_NE(x.out.find("\t[1]:\techo old\n\t[2]:\techo new\n"), std::string::npos) << x.out;
    EXPECT_EQ(read_file(file), "echo old\necho typed\n");
}

TEST(SavedHistory, ShellsSideBySideSaveEveryLineOnce) {
    constexpr int kShells = 10;
    constexpr int kLines = 1000;
    // Long enough that many entries straddle a block of the file.
    const std::string pad(90, '-');
    const auto line_of = [&](int shell, int i) {
        return ": " + std::string(1, 'a' + shell) + std::to_string(i) + pad;
    };
    for (const char* keep : {"", "50"}) {
        SCOPED_TRACE(*keep ? std::string("KESTRUNE_HISTSIZE=") + keep : "no trim");
        TempDir dir;
        const std::string file = dir.path() + "/history";
        std::vector<std::vector<std::string>> input(kShells);
        for (int s = 0; s < kShells; ++s)
            for (int i = 1; i <= kLines; ++i) input[s].push_back(line_of(s, i));
        harness::SessionOptions o = saving_to(file);
        if (*keep) o.env["KESTRUNE_HISTSIZE"] = keep;
        std::vector<typed::Run> r(kShells);
        std::vector<std::thread> shells;
        for (int s = 0; s < kShells; ++s) shells.emplace_back([&, s] { r[s] = typed::run(input[s], o); });
        for (std::thread& t : shells) t.join();
        for (int s = 0; s < kShells; ++s) {
            EXPECT_TRUE(r[s].typed) << s;
            EXPECT_EQ(count_of(r[s].out, "kestrune:"), 0) << r[s].out;
        }

        // Each line whole and at most once, each shell's in the order it typed them.
        std::vector<std::vector<int>> seen(kShells);
        const std::vector<std::string> got = lines_of(read_file(file));
        for (const std::string& line : got) {
            const int s = line.size() > 2 ? line[2] - 'a' : -1;
            const int i = s >= 0 && s < kShells ? std::atoi(line.c_str() + 3) : 0;
            if (i < 1 || i > kLines || line != line_of(s, i)) {
                ADD_FAILURE() << "not a whole entry: '" << line << "'";
                continue;
            }
            EXPECT_TRUE(seen[s].empty() || seen[s].back() < i) << "twice or out of order: " << line;
            seen[s].push_back(i);
        }
        if (!*keep) {
            EXPECT_EQ(got.size(), static_cast<std::size_t>(kShells * kLines));
            for (int s = 0; s < kShells; ++s)
                EXPECT_EQ(seen[s].size(), static_cast<std::size_t>(kLines)) << s;
            continue;
        }
        // A trim drops the oldest lines only: what is left of a shell's lines is its newest
        // ones, none missing between them.
        EXPECT_GE(got.size(), 50u);
        EXPECT_LE(got.size(), 60u);
        for (int s = 0; s < kShells; ++s) {
            for (std::size_t k = 0; k < seen[s].size(); ++k)
                EXPECT_EQ(seen[s][k], kLines - static_cast<int>(seen[s].size() - 1 - k))
                    << "a line lost from shell " << s;
        }
    }
}

TEST(SavedHistory, TheTrimWaitsForAnAppendAndKeepsItsLine) {
    TempDir dir;
    std::string content;
    for (int i = 1; i <= 12; ++i) content += ": old" + std::to_string(i) + "\n";
    const std::string file = dir.file("history", content);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    // This process appends as another shell does, holding the lock meanwhile.
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    harness::SessionOptions o = saving_to(file);
    o.env["KESTRUNE_HISTSIZE"] = "10";
    typed::Typist shell(o);
    // The line is saved before it runs: its program waits for the lock too.
    shell.session().send("printf 'fr%s\\n' ee\r");
    EXPECT_FALSE(shell.session().wait_for("free", 300)) << shell.session().dump();
    const std::string meanwhile = ": meanwhile\n";
    ASSERT_EQ(::write(fd, meanwhile.data(), meanwhile.size()), static_cast<ssize_t>(meanwhile.size()));
    EXPECT_EQ(read_file(file), content + meanwhile);  // nothing of the shell's while the lock is held
    ::close(fd);
    EXPECT_TRUE(shell.session().wait_for("free")) << shell.session().dump();
    EXPECT_EQ(shell.finish(), 0);
    EXPECT_EQ(shell.out().find("kestrune:"), std::string::npos) << shell.out();

    // Its entry made 14 lines, past the limit of 12: cut back to the newest 10.
    std::vector<std::string> expected;
    for (int i = 5; i <= 12; ++i) expected.push_back(": old" + std::to_string(i));
    expected.push_back(": meanwhile");
    expected.push_back("printf 'fr%s\\n' ee");
    EXPECT_EQ(lines_of(read_file(file)), expected);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}

TEST(SavedHistory, AFileNotFitToBeTheHistoryIsNeitherReadNorWritten) {
    struct Case {
        const char* what;
        std::function<void(const std::string& file, const std::string& dir)> plant;
        const char* message;
        bool needs_root;
    };
    const std::vector<Case> cases = {
        {"a link",
         [](const std::string& file, const std::string& dir) {
             std::ofstream(dir + "/target") << "echo planted\n";
             std::filesystem::create_symlink(dir + "/target", file);
         },
         "is a symbolic link: not used", false},
        {"another user's file",
         [](const std::string& file, const std::string&) {
             std::ofstream(file) << "echo planted\n";
             ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
         },
         "belongs to another user: not used", true},
        {"a FIFO",
         [](const std::string& file, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "is not a regular file: not used", false},
        {"a file anyone may write",
         [](const std::string& file, const std::string&) {
             std::ofstream(file) << "echo planted\n";
             ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
         },
         "can be written by anyone: not used", false},
        // The user's own file, in a folder where someone else could have put it (say a file of
        // root's that holds names of that user's choosing, moved there).
        {"a folder of another user's",
         [](const std::string& file, const std::string& dir) {
             std::ofstream(file) << "echo planted\n";
             ASSERT_EQ(::chown(dir.c_str(), 65534, static_cast<gid_t>(-1)), 0);
         },
         "lies in folder '@', which belongs to another user: not used", true},
        {"a folder anyone may write",
         [](const std::string& file, const std::string& dir) {
             std::ofstream(file) << "echo planted\n";
             ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
         },
         "lies in folder '@', which can be written by anyone: not used", false},
        {"a folder another group may write",
         [](const std::string& file, const std::string& dir) {
             std::ofstream(file) << "echo planted\n";
             ASSERT_EQ(::chown(dir.c_str(), static_cast<uid_t>(-1), 65534), 0);
             ASSERT_EQ(::chmod(dir.c_str(), 0770), 0);
         },
         "lies in folder '@', which can be written by other users: not used", true},
    };
    for (const Case& c : cases) {
        if (c.needs_root && ::geteuid() != 0) continue;
        TempDir dir;
        const std::string file = dir.path() + "/history";
        c.plant(file, dir.path());
        const auto r = typed::run({"echo one", "echo two", "h"}, saving_to(file));
        EXPECT_EQ(r.status, 0) << c.what;
        std::string message = c.message;
        if (const std::size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, dir.path());
        EXPECT_EQ(count_of(r.out, message), 1) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find("\n\t[1]:\techo one\n\t[2]:\techo two\n"), std::string::npos) << c.what << r.out;
        EXPECT_EQ(r.out.find("planted"), std::string::npos) << c.what;
        if (std::filesystem::exists(dir.path() + "/target")) {
            EXPECT_EQ(read_file(dir.path() + "/target"), "echo planted\n");
        }
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) {
            EXPECT_EQ(read_file(file), "echo planted\n") << c.what;
        }
    }
}

TEST(SavedHistory, AFolderThatTakesNothingSaysSoOnceAndTheShellGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    for (const bool read_only : {true, false}) {
        SmallDisk disk(read_only);
        if (!disk.ready()) GTEST_SKIP() << "cannot mount a tmpfs here";
        for (const char* name : {"/history", "/sub/history"}) {
            const std::string file = disk.root() + name;
            const auto r = typed::run({"echo one", "echo two", "echo three", "h"}, saving_to(file));
            EXPECT_EQ(r.status, 0);
            const char* reason = read_only ? "Read-only file system" : "No space left on device";
            EXPECT_EQ(count_of(r.out, "kestrune: history not saved to " + file), 1) << r.out;
            EXPECT_EQ(count_of(r.out, reason), 1) << r.out;
            EXPECT_NE(r.out.find("\none\n"), std::string::npos);
            EXPECT_NE(r.out.find("\nthree\n"), std::string::npos);
            EXPECT_NE(r.out.find("\t[3]:\techo three\n"), std::string::npos) << r.out;
            EXPECT_EQ(read_file(file), "");
        }
    }
}

TEST(SavedHistory, AnEntryThatDoesNotFitWholeIsTakenBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    // The file's one block has room for the start of the next entry only.
    std::string saved;
    for (char c = 'a'; c <= 'd'; ++c) saved += ": " + std::string(997, c) + "\n";
    SmallDisk disk(false, {{"history", saved}});
    if (!disk.ready()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string file = disk.root() + "/history";
    const std::string line = "rm -rf build/" + std::string(200, 'c');
    const auto r = typed::run({line, "h"}, saving_to(file));
    EXPECT_TRUE(r.typed);
    EXPECT_EQ(count_of(r.out, "kestrune: history not saved to " + file + ": No space left on device"), 1)
        << r.out;
    EXPECT_NE(r.out.find("\t[5]:\t" + line + "\n"), std::string::npos) << r.out;  // the session keeps it
    EXPECT_EQ(read_file(file), saved);
}

TEST(SavedHistory, ALineIsSavedBeforeItsProgramStarts) {
    // The terminal hangs up while the line runs: the line is in the file all the same, whatever
    // the shell started for it.
    TempDir dir;
    const auto started = [](harness::PtySession& s) { return s.wait_for("started"); };
    const auto job_has_terminal = [](harness::PtySession& s) {
        return s.wait_until([&] { return s.foreground() > 0 && s.foreground() != s.pid(); });
    };
    const auto chooser_open = [](harness::PtySession& s) {
        return s.wait_until([&] { return s.alt_screen(); });
    };
    // "help" opens the manual: a stand-in for man runs until the hang-up.
    const std::string man = dir.file("bin/man", "#!/bin/sh\nprintf 'st%s\\n' arted\nexec sleep 30\n");
    ASSERT_EQ(::chmod(man.c_str(), 0755), 0);
    const std::string lines = dir.file("lines", "printf 'st%s\\n' arted; sleep 30\n");
    // Two folders the directory changer finds for one name: it asks which.
    dir.mkdir("drive/a/target");
    dir.mkdir("drive/b/target");
    struct Case {
        const char* what;
        std::vector<std::string> before;  // typed first
        std::string line;
        std::function<bool(harness::PtySession&)> running;
    };
    const std::vector<Case> cases = {
        {"a program", {}, "printf 'st%s\\n' arted; sleep 30", started},
        {"help", {}, "help sleeper", started},
        {"source", {}, "source " + lines, started},
        {"fg", {"sleep 30 &"}, "fg", job_has_terminal},
        {"a job spec", {"sleep 30 &"}, "%1", job_has_terminal},
        {"wait", {"sh -c 'sleep 1; printf \"st%s\\n\" arted; exec sleep 30' &"}, "wait", started},
        {"qdx with a chooser", {}, "qdx target", chooser_open},
        {"cd with a chooser", {}, "cd target", chooser_open},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.path() + "/history " + c.what;
        harness::SessionOptions o = saving_to(file, {"-q", "-y"});  // -y: a cd that fails asks the finder
        o.env["PATH"] = dir.path() + "/bin:" + std::getenv("PATH");
        o.env["KESTRUNE_DRIVES"] = "c=" + dir.path() + "/drive";
        o.env["XDG_CACHE_HOME"] = dir.path() + "/cache " + c.what;
        o.cwd = dir.path() + "/drive";
        typed::Typist shell(o);
        std::string saved;
        for (const std::string& line : c.before) {
            ASSERT_TRUE(shell.type(line)) << shell.session().dump();
            saved += line + "\n";
        }
        shell.session().send(c.line + "\r");
        ASSERT_TRUE(c.running(shell.session())) << shell.session().dump();
        shell.session().close_master();
        EXPECT_NE(shell.session().wait_exit(), -1);
        EXPECT_EQ(read_file(file), saved + c.line + "\n");
    }
}

TEST(SavedHistory, LinesThatDidNotComeFromATerminalStayOutOfTheFile) {
    TempDir dir;
    const std::string typed_before = "echo typed-before\n";
    const std::string settings = dir.file("settings", "echo from-settings\nalias s = echo set\n");
    // Piped in: a script neither sees the user's lines nor adds its own.
    {
        const std::string file = dir.file("piped", typed_before);
        const auto r = run_shell("echo one\n!!\nh\n", with_file(file));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find("typed-before"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\t[1]:\techo one\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\t[2]:"), std::string::npos) << r.out;
        EXPECT_EQ(read_file(file), typed_before);
        const auto in_home = run_shell("echo one\n");  // the default file is not even made
        EXPECT_FALSE(std::filesystem::exists(in_home.home + "/.local/state/kestrune")) << in_home.home;
    }
    // At a terminal, the lines of a settings file and of -x are the session's only; what is
    // typed is saved.
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"-s", {"-q", "-s", settings}},
        {"-x", {"-q", "-x", "echo from-option"}},
        {"the start-up settings file", {"-q"}},
    };
    for (const Case& c : cases) {
        const std::string file = dir.path() + "/" + c.what;
        std::ofstream(file) << typed_before;
        harness::SessionOptions o = saving_to(file, c.args);
        o.env["XDG_CONFIG_HOME"] = dir.path() + "/config";
        std::filesystem::create_directories(dir.path() + "/config/kestrune");
        std::filesystem::copy_file(settings, dir.path() + "/config/kestrune/settings",
                                   std::filesystem::copy_options::overwrite_existing);
        const auto r = typed::run({"s", "h"}, o);
        EXPECT_TRUE(r.typed) << c.what;
        EXPECT_NE(r.out.find("\t[1]:\techo typed-before\n"), std::string::npos) << c.what << r.out;
        EXPECT_EQ(read_file(file), typed_before + "s\n") << c.what;
    }
}

TEST(SavedHistory, ATrimKilledPartWayLeavesNoTemporaryFileBehind) {
    TempDir dir;
    const std::string file = dir.path() + "/history";
    std::string big;
    for (int i = 0; i < 12000; ++i) big += ": old" + std::to_string(i) + std::string(190, '-') + "\n";
    const auto temps = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(".history.", 0) == 0) names.push_back(e.path().filename());
        return names;
    };
    harness::SessionOptions o = saving_to(file);
    o.env["KESTRUNE_HISTSIZE"] = "10000";
    // Killed at moments spread over the trim that the entry starts (its new file is flushed to
    // the disk, which takes a while).
    for (int attempt = 0; attempt < 30; ++attempt) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << big;
        typed::Typist shell(o);
        shell.session().send(": killed\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
        shell.session().signal(SIGKILL);
        EXPECT_NE(shell.session().wait_exit(), -1);
    }
    // What a writer killed in another way may leave: a temporary file named for a process that
    // no longer runs goes at the next write; one of a writer still at work stays.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string stale = ".history." + std::to_string(gone) + ".Ab12Cd";
    const std::string live = ".history." + std::to_string(::getpid()) + ".Ef34Gh";
    dir.file(stale, ": old\n");
    dir.file(live, ": old\n");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << big;
    const auto r = typed::run({": whole"}, o);
    EXPECT_TRUE(r.typed);
    EXPECT_EQ(r.out.find("kestrune:"), std::string::npos) << r.out;
    EXPECT_EQ(temps(), std::vector<std::string>{live});
    const std::vector<std::string> kept = lines_of(read_file(file));
    ASSERT_EQ(kept.size(), 10000u);
    EXPECT_EQ(kept.back(), ": whole");
}

TEST(SavedHistory, ATrimWritesIntoTheFolderItReadFrom) {
    // The history's folder is reached through a link that another user keeps pointing at a
    // folder of theirs and back: a trim must never put the lines it read in one folder into
    // the other.
    TempDir dir;
    const std::string mine = dir.mkdir("mine");
    const std::string theirs = dir.mkdir("theirs");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    }
    const std::string link = dir.path() + "/state";
    std::filesystem::create_directory_symlink(mine, link);
    std::string big;
    for (int i = 0; i < 12000; ++i) big += ": old" + std::to_string(i) + std::string(190, '-') + "\n";
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const std::string next = dir.path() + "/state.next";
        for (bool to_theirs = true; !stop; to_theirs = !to_theirs) {
            std::filesystem::remove(next);
            std::filesystem::create_directory_symlink(to_theirs ? theirs : mine, next);
            std::filesystem::rename(next, link);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    harness::SessionOptions o = saving_to(link + "/history");
    o.env["KESTRUNE_HISTSIZE"] = "10000";
    for (int round = 0; round < 20; ++round) {
        std::ofstream(mine + "/history", std::ios::binary | std::ios::trunc) << big;
        EXPECT_TRUE(typed::run({": typed"}, o).typed);
    }
    stop = true;
    swapper.join();
    for (const auto& e : std::filesystem::directory_iterator(theirs)) {
        const std::string text = read_file(e.path());
        EXPECT_EQ(text.find(": old"), std::string::npos)
            << e.path() << " holds lines read in the other folder";
    }
}
