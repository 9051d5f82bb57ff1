// The saved history at the keys, in a real terminal: after a restart Up, F1 and Alt-H reach
// the last session's lines, and a saved line with control bytes in it is shown, never sent.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"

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
    s.settle();
}

// The row the cursor is on, as the screen shows it.
std::string cursor_row(PtySession& s) {
    s.settle();
    return s.row(s.cursor().row);
}

}  // namespace

TEST(SavedHistoryKeys, ARestartedShellRecallsTheLastSessionsLines) {
    harness::TempDir dir;
    const std::string file = dir.path() + "/history";
    {
        PtySession s(saving_to(file));
        ASSERT_TRUE(s.wait_for(">"));
        for (const char* line : {"echo alpha", "echo beta", " echo private", "echo gamma"}) {
            s.send(std::string(line) + keys::Enter);
            s.settle();
        }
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
    s.settle();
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
