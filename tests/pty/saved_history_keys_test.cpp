// The saved history at the keys, in a real terminal: after a restart Up, F1 and Alt-H reach
// the last session's lines, and a saved line with control bytes in it is shown, never sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"
#include "tests/unit/typed_lines.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

SessionOptions saving_to(const std::string& file) {
    SessionOptions o;
    o.env["KESTRUNE_HISTFILE"] = file;
    o.env["PROMPT"] = "$p$g";
    return o;
}

// Esc alone, not the start of an Alt key with the next byte.
void clear_line(PtySession& s) {
    s.send(keys::Esc);
    EXPECT_TRUE(harness::handled(s));
}

// The row the cursor is on once the keys sent are handled.
std::string cursor_row(PtySession& s) {
    EXPECT_TRUE(harness::handled(s));
    return s.row(s.cursor().row);
}

}  // namespace

TEST(SavedHistoryKeys, ARestartedShellRecallsTheLastSessionsLines) {
    harness::TempDir dir;
    const std::string file = dir.path() + "/history";
    {
        PtySession s(saving_to(file));
        ASSERT_TRUE(s.wait_for(">"));
        for (const char* line : {"echo alpha", "echo beta", " echo private", "echo gamma"})
            ASSERT_TRUE(harness::next_line(s, std::string(line) + keys::Enter));
        // The line typed with a blank is the session's own: Up still reaches it here.
        s.send(std::string(keys::Up) + keys::Up);
        EXPECT_NE(cursor_row(s).find(">echo private"), std::string::npos) << s.dump();
        clear_line(s);
        s.send(std::string("exit") + keys::Enter);
        EXPECT_EQ(s.wait_exit(), 0);
    }
    EXPECT_EQ(harness::read_file(file), "echo alpha\necho beta\necho gamma\n");

    PtySession s(saving_to(file));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(keys::Up);
    EXPECT_NE(cursor_row(s).find(">echo gamma"), std::string::npos) << s.dump();
    s.send(keys::Up);
    EXPECT_NE(cursor_row(s).find(">echo beta"), std::string::npos) << s.dump();
    // F1 searches the saved lines by the text before the cursor.
    clear_line(s);
    s.send(std::string("echo a") + keys::F1);
    EXPECT_NE(cursor_row(s).find(">echo alpha"), std::string::npos) << s.dump();
    clear_line(s);
    // The popup lists them too; Enter puts the chosen line in the editor.
    s.send(keys::alt('h'));
    ASSERT_TRUE(s.wait_for("echo alpha"));
    EXPECT_TRUE(s.alt_screen());
    s.send(keys::Enter);
    ASSERT_TRUE(harness::handled(s));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_NE(cursor_row(s).find(">echo gamma"), std::string::npos) << s.dump();
    clear_line(s);
    s.send(std::string("h") + keys::Enter);
    EXPECT_TRUE(s.wait_for("[3]:    echo gamma")) << s.dump();
}

TEST(SavedHistoryKeys, ASavedLineWithControlBytesIsShownVisibly) {
    harness::TempDir dir;
    const std::string file = dir.file("history", "echo \x1b]2;owned\x07 \x1b[2Jgone\n");
    PtySession s(saving_to(file));
    ASSERT_TRUE(s.wait_for(">"));
    s.send(std::string("h") + keys::Enter);
    EXPECT_TRUE(s.wait_for("echo ^[]2;owned^G ^[[2Jgone")) << s.dump();
    s.send(keys::Up);
    s.send(keys::Up);
    EXPECT_NE(cursor_row(s).find("echo ^[]2;owned^G ^[[2Jgone"), std::string::npos) << s.dump();
    EXPECT_NE(s.title(), "owned");
    EXPECT_TRUE(s.wait_for("[1]:"));  // the screen was not cleared
}

TEST(SavedHistoryKeys, OnlyWholeLinesComeBack) {
    struct Case {
        const char* what;
        const char* content;
    };
    // Each file's only whole entry is "ls".
    const Case cases[] = {
        {"a last line cut short", "ls\nrm -rf build/ca"},
        {"a line end written as CR LF", "ls\r\n"},
        {"a cut line ending in CR", "ls\nrm -rf build/ca\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::TempDir dir;
        PtySession s(saving_to(dir.file("history", c.content)));
        ASSERT_TRUE(s.wait_for(">"));
        const auto shows_ls = [&] {
            const std::string row = s.row(s.cursor().row);
            return row.size() >= 3 && row.substr(row.size() - 3) == ">ls";
        };
        // Up, and Up again (round to the newest), give the whole line only.
        for (int i = 0; i < 2; ++i) {
            s.send(keys::Up);
            EXPECT_TRUE(s.wait_until(shows_ls)) << s.dump();
        }
        s.send(keys::Esc);
        ASSERT_TRUE(s.wait_until([&] { return s.row(s.cursor().row).back() == '>'; })) << s.dump();
        // The search offers it alone.
        s.send(keys::ctrl('r'));
        EXPECT_TRUE(s.wait_for("│ls ")) << s.dump();
        ASSERT_TRUE(harness::handled(s));
        EXPECT_EQ(s.screen().find("build"), std::string::npos) << s.dump();
        EXPECT_EQ(s.screen().find("^M"), std::string::npos) << s.dump();
        s.send(keys::Esc);
    }
}

TEST(SavedHistoryKeys, TheSearchSeesWhatOtherShellsSaved) {
    harness::TempDir dir;
    const std::string file = dir.file("history", "echo old-line\n");
    SessionOptions o = saving_to(file);
    o.env["KESTRUNE_HISTSIZE"] = "5";
    PtySession a(o);
    ASSERT_TRUE(a.wait_for(">"));
    typed::Typist b(o);
    const auto search = [&](const std::string& query) {
        a.send(keys::ctrl('r'));
        EXPECT_TRUE(a.wait_for("│>")) << a.dump();
        a.send(query);
        EXPECT_TRUE(a.wait_for("│> " + query)) << a.dump();
    };
    const auto close = [&] {
        a.send(keys::Esc);
        EXPECT_TRUE(a.wait_until([&] { return !a.alt_screen(); })) << a.dump();
    };
    const auto rows_with = [&](const std::string& text) {
        int n = 0;
        for (int r = 0; r < 25; ++r) n += a.row(r).find(text) != std::string::npos;
        return n;
    };
    search("old-");
    EXPECT_TRUE(a.wait_for("│echo old-line")) << a.dump();
    close();

    // Saved by the other shell after this one read the file: found, and Enter takes it.
    ASSERT_TRUE(b.type("echo b-first-line"));
    search("b-first");
    EXPECT_TRUE(a.wait_for("│echo b-first-line")) << a.dump();
    a.send(keys::Enter);
    EXPECT_TRUE(a.wait_until([&] { return a.row(a.cursor().row).ends_with(">echo b-first-line"); }))
        << a.dump();
    a.send(keys::Esc);
    ASSERT_TRUE(a.wait_until([&] { return a.row(a.cursor().row).back() == '>'; })) << a.dump();
    // Up and Down keep this session's own lines.
    a.send(keys::Up);
    EXPECT_TRUE(a.wait_until([&] { return a.row(a.cursor().row).ends_with(">echo old-line"); })) << a.dump();
    a.send(keys::Up);
    EXPECT_TRUE(a.wait_until([&] { return a.row(a.cursor().row).ends_with(">echo old-line"); })) << a.dump();
    a.send(keys::Esc);
    ASSERT_TRUE(a.wait_until([&] { return a.row(a.cursor().row).back() == '>'; })) << a.dump();

    // The other shell's lines make it trim the file: the search reads the new file, each line
    // once.
    for (int i = 1; i <= 7; ++i) ASSERT_TRUE(b.type("echo b-trim-" + std::to_string(i)));
    search("b-trim");
    EXPECT_TRUE(a.wait_for("│echo b-trim-7")) << a.dump();
    EXPECT_TRUE(a.wait_for("│echo b-trim-3")) << a.dump();
    for (int i = 3; i <= 7; ++i) EXPECT_EQ(rows_with("b-trim-" + std::to_string(i) + " "), 1) << a.dump();
    close();
    EXPECT_EQ(b.finish(), 0);
}

TEST(SavedHistoryKeys, ALineTooLongForAnEntryIsNeverHeld) {
    // 256 MB of one line between two entries (sparse on the disk: it costs nothing to make).
    constexpr off_t kLong = off_t{256} << 20;
    constexpr long kPeakKbMax = 64 * 1024;  // the shell's own memory is a few MB
    harness::TempDir dir;
    const std::string file = dir.file("history", "echo before\n");
    {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string tail = "\necho after\n";
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kLong), static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    PtySession s(saving_to(file));
    ASSERT_TRUE(s.wait_for(">", 20000));
    // Twice: each search reads what is new in the file.
    for (int i = 0; i < 2; ++i) {
        s.send(keys::ctrl('r'));
        EXPECT_TRUE(s.wait_for("│echo after", 20000)) << s.dump();
        EXPECT_TRUE(s.wait_for("│echo before")) << s.dump();
        s.send(keys::Esc);
        ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
    }
    const auto status = harness::read_file("/proc/" + std::to_string(s.pid()) + "/status");
    const std::size_t at = status.find("VmHWM:");
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_LT(std::atol(status.c_str() + at + 6), kPeakKbMax) << status.substr(at, 40);
}
