// The directory database: loading lines (junk, limits, chunk boundaries), writing by rename,
// the scan's order and what it leaves out, the mount table filter and the progress field.
#include "finder/dirdb.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/globals.h"
#include "finder/scan.h"
#include "tests/harness/run_shell.h"

namespace fs = std::filesystem;

namespace {

// Copies each entry into an owned string, so the result stays valid after the list is gone;
// parsed() and scanned() both return entries of a local list.
std::vector<std::string> entries(const DirList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(list[i]);
    return out;
}

std::vector<std::string> parsed(std::string_view text) {
    DirList list;
    list.parse(text);
    return entries(list);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order a depth-first walk in listing order gives, links not followed.
void reference_walk(const fs::path& dir, const std::string& rel, std::vector<std::string>& out) {
    // Failing to open or advance a directory ends its loop quietly, so an unreadable directory
    // adds nothing beyond the entry its parent already pushed. An error from the type checks is
    // overwritten by the next increment.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, so a link to a directory passes it; the is_symlink test is
        // what keeps the recursion out of link loops.
        if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
        const std::string child = rel + "/" + it->path().filename().string();
        out.push_back(child);
        reference_walk(it->path(), child, out);
    }
}

std::vector<std::string> scanned(const std::string& root) {
    DirList list;
    // A true result means that the walk ran to its end; an interrupted one returns false. Callers
    // therefore check completion as well as the entries.
    EXPECT_TRUE(scanTree(root, list, nullptr));
    return entries(list);
}

// Runs `fn` as an unprivileged user when the tests run as root, so that permissions apply;
// fn's result crosses back as the exit status.
bool as_user(const std::function<bool()>& fn) {
    if (::geteuid() != 0) return fn();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, because a process that has given up root can no longer change it.
        // Exit status 2 makes a failed switch count as false. _exit leaves the parent's exit
        // handlers and buffered output alone.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal counts as false too. Only this one bit comes back: a gtest
    // failure recorded inside the child would be lost, so fn has to return its verdict.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(DirListLoad, KeepsValidLinesAndSkipsJunk) {
    // The slash counts towards the limit: this line has kDbEntryMax + 1 characters, one too many,
    // while the "longest kept" case has exactly kDbEntryMax.
    const std::string long_line = "/" + std::string(kDbEntryMax, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> want;
    } cases[] = {
        {"plain lines", "/a\n/a/b\n/c\n", {"/a", "/a/b", "/c"}},
        {"last line without a line end is kept", "/a\n/b", {"/a", "/b"}},
        {"empty file", "", {}},
        {"empty lines and the root", "\n/\n\n/a\n", {"/a"}},
        {"no separator, or not at the start", "name\n/a\nrel/x\n", {"/a"}},
        {"NUL bytes", std::string("/a\0b\n/ok\n", 9), {"/ok"}},
        {"too long: skipped whole, never split", long_line + "\n/ok\n", {"/ok"}},
        {"longest kept",
         "/" + std::string(kDbEntryMax - 1, 'y') + "\n",
         {"/" + std::string(kDbEntryMax - 1, 'y')}},
        {"binary junk", std::string("\xff\xfe/\x01\x02\n/\xc3\xa9t\xc3\xa9\n", 14), {"/\xc3\xa9t\xc3\xa9"}},
        {"CR before the line end is not part of the name", "/a\r\n/a/b\r\n/c\n", {"/a", "/a/b", "/c"}},
        {"CR ending a last line without a line end", "/a\n/b\r", {"/a", "/b"}},
        {"CR inside a name is kept", "/a\rb\r\n", {"/a\rb"}},
        {"a name that would end in CR is skipped", "/a\r\r\n/\r\n/ok\n", {"/ok"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.want) << c.what;
}

// A file read in chunks gives exactly what the whole text gives, across chunk boundaries,
// overlong lines and junk.
TEST(DirListLoad, ChunkedReadAgreesWithWholeText) {
    // The fixed seed gives the same text on each run. Another seed could end the loop on junk
    // without a line feed, which the final line would then join, and the last check would fail.
    std::mt19937 rnd(11);
    std::string text;
    while (text.size() < 5u << 20) {
        // Of the 20 kinds, one is an overlong line, one is junk and the other 18 are ordinary
        // entries.
        const int kind = static_cast<int>(rnd() % 20);
        if (kind == 0) {
            // The division leaves 0 to 29999 extra characters, so with the slash even the shortest
            // of these lines is one over the limit.
            text += "/" + std::string(kDbEntryMax + rnd() % 3000000 / 100, 'L') + "\n";
        } else if (kind == 1) {
            // Up to 199 random bytes, with no line end added. Unless they happen to finish with a
            // line feed, they run into whatever is appended next and spoil that line as well.
            for (int i = 0, n = static_cast<int>(rnd() % 200); i < n; ++i) text += static_cast<char>(rnd());
        } else {
            text += "/d" + std::to_string(rnd()) + "/e" + std::to_string(rnd() % 1000) + "\n";
        }
    }
    text += "/unterminated/last";
    harness::TempDir tmp;
    const std::string path = tmp.file("QDX_DAT", text);
    DirList whole;
    whole.parse(text);
    DirList read;
    ASSERT_TRUE(readDirList(path, read));
    EXPECT_EQ(read.size(), whole.size());
    EXPECT_TRUE(read.bytes() == whole.bytes());
    EXPECT_EQ(read[read.size() - 1], "/unterminated/last");
}

TEST(DirListLoad, RefusesWhatIsNotARegularFile) {
    harness::TempDir tmp;
    DirList list;
    EXPECT_FALSE(readDirList(tmp.path() + "/missing", list));
    EXPECT_FALSE(readDirList(tmp.mkdir("dir"), list));
    const std::string fifo = tmp.path() + "/fifo";
    // Nothing opens the fifo for writing, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readDirList(fifo, list));  // and does not hang on it
}

TEST(DirDbWrite, ReplacesByRenameAndLeavesNothingBehind) {
    harness::TempDir tmp;
    DirList list;
    list.parse("/a\n/a/b\n");
    const std::string target = tmp.path() + "/QDX_DAT";

    // A link planted at the name is replaced; its target is untouched.
    const std::string victim = tmp.file("victim", "keep me");
    ASSERT_EQ(::symlink(victim.c_str(), target.c_str()), 0);
    ASSERT_TRUE(writeDirFile(target, list));
    EXPECT_EQ(read_file(victim), "keep me");
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link that was still there and report the
    // regular file behind it.
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(target), "/a\n/a/b\n");

    // A file replaced keeps its mode.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    ASSERT_TRUE(writeDirFile(target, list));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // 0604 is a mode that no common umask would give a new file, so finding it again shows that it
    // was carried over from the replaced file.
    EXPECT_EQ(st.st_mode & 07777, 0604u);

    // A name that cannot be replaced fails without leaving a temporary file.
    const std::string dir_target = tmp.mkdir("taken");
    // A file cannot be renamed over a directory, so the write fails at the target name itself
    // although the folder is writable.
    EXPECT_FALSE(writeDirFile(dir_target, list));
    int files = 0;
    for (const auto& e : fs::directory_iterator(tmp.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // victim, QDX_DAT and its index only
}

TEST(DirDbWrite, UnwritableFolderKeepsTheOldFile) {
    harness::TempDir tmp;
    const std::string dir = tmp.mkdir("ro");
    const std::string target = tmp.file("ro/QDX_DAT", "/old\n");
    // The unprivileged user needs search permission here to reach the folder below; without it the
    // write would fail for a different reason than the one under test.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    // Without write permission on the folder, no file can be created in it or renamed there. The
    // mode is put back at the end so that the folder's content can be removed.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    EXPECT_TRUE(as_user([&] {
        DirList list;
        list.parse("/new\n");
        return !writeDirFile(target, list);
    }));
    EXPECT_EQ(read_file(target), "/old\n");
    ::chmod(dir.c_str(), 0755);
}

TEST(DirScan, DepthFirstInListingOrder) {
    harness::TempDir tmp;
    for (const char* d : {"a/b", "c", "a/x/y/z", "os2/dll", "tools/os2", "e f/g"}) tmp.mkdir(d);
    tmp.file("a/file.txt", "not a directory");
    const auto got = scanned(tmp.path());
    std::vector<std::string> want;
    reference_walk(tmp.path(), "", want);
    EXPECT_EQ(got, want);
    // Each directory comes right before its own subtree.
    const auto pos = [&](const std::string& e) { return std::find(got.begin(), got.end(), e) - got.begin(); };
    EXPECT_GT(pos("/a/b"), pos("/a"));
    // The parents count as well: a, a/b, a/x, a/x/y, a/x/y/z, c, os2, os2/dll, tools, tools/os2,
    // "e f" and "e f/g". The plain file does not.
    EXPECT_EQ(got.size(), 12u);
}

TEST(DirScan, LargeTreeKeepsTheOrderInParallel) {
    harness::TempDir tmp;
    // This makes 12 + 144 + 864 = 1020 directories. As 7 and 12 share no factor, b * 7 % 12 still
    // reaches each number once but out of order (0, 7, 2, 9, ...), so creation order is not name
    // order.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
            for (int c = 0; c < 6; ++c)
                tmp.mkdir("t" + std::to_string(a) + "/u" + std::to_string(b * 7 % 12) + "/v" +
                          std::to_string(c));
    std::vector<std::string> want;
    reference_walk(tmp.path(), "", want);
    // Thread timing differs between runs, so the comparison is repeated; the order must not depend
    // on which thread finishes first.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(scanned(tmp.path()), want);
}

TEST(DirScan, FollowsNoLinksAndSurvivesLoops) {
    harness::TempDir tmp;
    tmp.mkdir("a/b");
    // Relative to a/b this link leads back to a, and the next one leads to the scanned root, so
    // following either would never end. The third would leave the tree for the whole system.
    ASSERT_EQ(::symlink("..", (tmp.path() + "/a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.path().c_str(), (tmp.path() + "/a/self").c_str()), 0);
    ASSERT_EQ(::symlink("/", (tmp.path() + "/root").c_str()), 0);
    EXPECT_EQ(scanned(tmp.path()), (std::vector<std::string>{"/a", "/a/b"}));
}

TEST(DirScan, UnreadableDirectoryGivesItselfOnly) {
    harness::TempDir tmp;
    tmp.mkdir("open/inner");
    tmp.mkdir("shut/hidden");
    tmp.mkdir("zz");
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tmp.path() + "/shut").c_str(), 0), 0);
    std::vector<std::string> want;
    reference_walk(tmp.path(), "", want);
    // As root the reference walk can read the closed directory and lists its child; as an ordinary
    // user it cannot. Erasing the entry gives the same expectation both ways.
    std::erase(want, std::string("/shut/hidden"));
    EXPECT_TRUE(as_user([&] {
        DirList list;
        return scanTree(tmp.path(), list, nullptr) && entries(list) == want;
    }));
    ::chmod((tmp.path() + "/shut").c_str(), 0755);
}

TEST(DirScan, SurvivesDirectoriesVanishing) {
    harness::TempDir tmp;
    tmp.mkdir("stable/one");
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (int i = 0; !stop; ++i) {
            const fs::path p = fs::path(tmp.path()) / "churn" / std::to_string(i % 50) / "x" / "y";
            std::error_code ec;
            fs::create_directories(p, ec);
            // Each tree is removed 25 steps after it was made: step 0 creates number 0 and step 25
            // removes it. The scans therefore keep meeting directories that appear and vanish.
            fs::remove_all(fs::path(tmp.path()) / "churn" / std::to_string((i + 25) % 50), ec);
        }
    });
    for (int round = 0; round < 50; ++round) {
        const auto got = scanned(tmp.path());
        // Only the untouched path has a predictable result. This must not be an ASSERT: returning
        // early would destroy a thread that is still joinable, which terminates the program.
        EXPECT_NE(std::find(got.begin(), got.end(), "/stable/one"), got.end());
    }
    stop = true;
    churn.join();
}

TEST(DirScan, InterruptKeepsWhatWasFound) {
    harness::TempDir tmp;
    for (int i = 0; i < 200; ++i) tmp.mkdir("d" + std::to_string(i) + "/e");
    DirList list;
    int calls = 0;
    // The progress callback sees the root first; the interrupt arrives right then.
    const bool done = scanTree(tmp.path(), list, [&](std::string_view dir) {
        if (calls++ == 0) {
            EXPECT_EQ(dir, tmp.path());
            note_interrupt();
        }
    });
    // The interrupt outlasts the scan, so it is cleared before the checks; left set, it would stop
    // scans in later tests.
    clear_interrupt();
    EXPECT_FALSE(done);
    EXPECT_LT(list.size(), 400u);
}

// The scan's threads watch the token they are given, not only the user's interrupt: a stop
// requested before the walk or while it runs ends it early, and the interrupt stays clear.
TEST(DirScan, StopsOnItsOwnToken) {
    harness::TempDir tmp;
    for (int i = 0; i < 200; ++i) tmp.mkdir("d" + std::to_string(i) + "/e");
    // With true the walk finds the stop already requested; with false the progress callback
    // requests it during the walk.
    for (const bool before_start : {true, false}) {
        std::atomic<bool> stop{before_start};
        DirList list;
        const bool done = scanTree(
            tmp.path(), list, [&](std::string_view) { stop = true; }, StopToken(stop));
        EXPECT_FALSE(done) << before_start;
        EXPECT_LT(list.size(), 400u) << before_start;
        EXPECT_FALSE(interrupted());
    }
    // A token nobody sets lets the walk finish.
    std::atomic<bool> never{false};
    DirList list;
    EXPECT_TRUE(scanTree(tmp.path(), list, nullptr, StopToken(never)));
    // The full count is 200 directories with one child each, which gives the "fewer than 400"
    // checks above their meaning.
    EXPECT_EQ(list.size(), 400u);
}

TEST(DirScan, MountTableFilter) {
    const std::string table =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
        "24 1 8:1 / /home rw - ext4 /dev/sda1 rw\n"
        "25 24 0:40 / /home/me/remote rw - fuse.sshfs me@host: rw\n"
        "26 24 0:41 / /home/me/my\\040share rw shared:5 - cifs //srv/s rw\n"
        "27 24 0:42 / /home/me/nfs rw - nfs4 srv:/x rw\n"
        "28 27 8:2 / /home/me/nfs rw - ext4 /dev/sdb1 rw\n"  // mounted over: visible again
        "29 1 0:43 / /mnt/usb rw - vfat /dev/sdc1 rw\n"
        "garbage line\n";
    // Results keep the table's order, the octal \040 is decoded to a blank, and the malformed last
    // line is ignored. Where two lines name one mount point, the later one decides.
    EXPECT_EQ(skipped_mounts(table, "/"),
              (std::vector<std::string>{"/proc", "/sys", "/home/me/remote", "/home/me/my share"}));
    EXPECT_EQ(skipped_mounts(table, "/home/me"),
              (std::vector<std::string>{"/home/me/remote", "/home/me/my share"}));
    EXPECT_TRUE(skipped_mounts(table, "/proc").empty());  // the drive's own file system is scanned

    for (const char* t :
         {"proc", "sysfs", "devpts", "cgroup2", "autofs", "nfs", "cifs", "fuse.sshfs", "fuse"})
        EXPECT_TRUE(skipped_fs_type(t)) << t;
    // "fusex" shows that the fuse rule is not a bare prefix match: "fuse" and "fuse.sshfs" are
    // skipped, this is not.
    for (const char* t : {"ext4", "xfs", "btrfs", "tmpfs", "vfat", "overlay", "fusex"})
        EXPECT_FALSE(skipped_fs_type(t)) << t;
}

TEST(DirScan, SkipsProcWhenScanningTheSystemRoot) {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream s;
    s << in.rdbuf();
    // The blanks make this match a whole field, not a mount below /proc. A missing table reads as
    // empty text and skips the test as well.
    if (s.str().find(" /proc ") == std::string::npos) GTEST_SKIP() << "no /proc mount";
    // The walk is not run over the whole system; the filter it would use is checked instead.
    const auto skipped = skipped_mounts(s.str(), "/");
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), "/proc"), skipped.end());
}

TEST(Progress, FieldIsExactlyTheWidth) {
    // The field is 79 bytes after the carriage return: "Done." takes 5 and 74 blanks fill it. In
    // the last case 78 + 2 bytes would be 80, so the two-byte character is dropped whole and one
    // blank takes its place.
    struct Case {
        std::string text, want;
    } cases[] = {
        {"Done.", "\rDone." + std::string(74, ' ')},
        {std::string(100, 'p'), "\r" + std::string(79, 'p')},
        {std::string(78, 'p') + "\xc3\xa9", "\r" + std::string(78, 'p') + " "},  // no half character
    };
    for (const auto& c : cases) {
        char* buf = nullptr;
        std::size_t len = 0;
        std::FILE* f = ::open_memstream(&buf, &len);
        showProgress(f, c.text);
        // The stream sets buf and len only when flushed or closed, so they are read after this;
        // the buffer then belongs to the caller, who frees it.
        std::fclose(f);
        EXPECT_EQ(std::string(buf, len), c.want);
        std::free(buf);
    }
}
