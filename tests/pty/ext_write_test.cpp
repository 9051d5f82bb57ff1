// "ext -w [FILE]" in a real terminal: the associations written into the start-up settings file
// or FILE, every other line of it kept, and read back by the next shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

using harness::PtySession;
using harness::read_file;

namespace {

// A session at `home`, its history kept out of the way.
harness::SessionOptions at_home(const harness::TempDir& home, const std::string& cwd) {
    harness::SessionOptions o;
    o.env["HOME"] = home.path();
    o.env["KESTRUNE_HISTFILE"] = "";
    o.cwd = cwd;
    o.cols = 200;  // the messages name long temporary paths on one row
    return o;
}

// Types the line and waits for `shown` on a row below it.
bool typed_shows(PtySession& s, const std::string& line, const std::string& shown) {
    const int from = s.cursor().row;
    s.send(line + "\r");
    return s.wait_until([&] {
        for (int r = from + 1; r < 25; ++r) {
            if (s.row(r) == shown) return true;
        }
        return false;
    });
}

TEST(ExtWrite, AssociationsGoIntoTheSettingsFileOrAFileKeepingItsOtherLines) {
    const harness::TempDir home;
    const harness::TempDir work;
    const std::string settings =
        home.file(".config/kestrune/settings",
                  "set FOO=bar\n# mine\next old = cat\nalias ll = ls -l\next old = vi\n"
                  "ext md\n");
    const std::string other = work.file("other.rc", "alias x = echo X\next old = nano\n-x echo hi\n");
    {
        PtySession s(at_home(home, work.path()));
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        s.send("ext md = glow -p\r");
        s.send("ext txt = 'less -R'\r");
        s.send("ext .log = grep -v 'a b'\r");
        ASSERT_TRUE(typed_shows(s, "ext -w", "4 extensions written to file '" + settings + "'.")) << s.dump();
        ASSERT_TRUE(typed_shows(s, "ext -w other.rc", "4 extensions written to file 'other.rc'."))
            << s.dump();
        ASSERT_TRUE(typed_shows(s, "ext -w new.rc", "4 extensions written to file 'new.rc'.")) << s.dump();
        s.send("exit\r");
        EXPECT_EQ(s.wait_exit(), 0) << s.dump();
    }
    const std::string lines = "ext old = vi\next md = glow -p\next txt = less -R\next log = grep -v 'a b'\n";
    // In place of the first definition; the others of their kind go, every other line stays.
    EXPECT_EQ(read_file(settings), "set FOO=bar\n# mine\n" + lines + "alias ll = ls -l\next md\n");
    EXPECT_EQ(read_file(other), "alias x = echo X\n" + lines + "-x echo hi\n");
    EXPECT_EQ(read_file(work.path() + "/new.rc"), lines);

    // The next shell has them as they were.
    PtySession s(at_home(home, work.path()));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    const std::vector<std::string> listed = {"old = vi", "md = glow -p", "txt = less -R",
                                             "log = grep -v 'a b'"};
    ASSERT_TRUE(typed_shows(s, "ext", listed.back())) << s.dump();
    const std::string screen = s.screen();
    std::size_t at = screen.find("]ext\n");
    for (const std::string& row : listed) {
        at = screen.find("\n" + row + "\n", at);
        EXPECT_NE(at, std::string::npos) << row << "\n" << s.dump();
    }
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

TEST(ExtWrite, NothingToWrite) {
    const harness::TempDir home;
    const harness::TempDir work;
    PtySession s(at_home(home, work.path()));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    EXPECT_TRUE(typed_shows(s, "ext -w", "no extensions defined")) << s.dump();
    EXPECT_EQ(read_file(home.path() + "/.config/kestrune/settings"), "");
    s.send("exit\r");
    EXPECT_EQ(s.wait_exit(), 0) << s.dump();
}

}  // namespace
