// Keys that reach the line as values: keys with no binding never type anything, and a
// character is one key however its bytes arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr int kFirstRow = 1;  // the main loop writes a newline before the first prompt

SessionOptions options() { return harness::with_prompt(kPrompt); }

// Waits until the first row shows the prompt and `want` with the cursor at its ^.
::testing::AssertionResult shows(PtySession& s, const std::string& want) {
    return harness::shows_line(s, kFirstRow, want, kPrompt);
}

TEST(KeyValues, UnboundKeysTypeNothing) {
    struct Row {
        const char* name;
        std::string keys;
        std::string want;
    };
    const std::vector<Row> rows = {
        // Alt-. and Alt-Backspace have bindings of their own (last word, delete word).
        {"Alt-digit and Alt-sign", "ab" + keys::alt('1') + keys::alt(',') + keys::alt(' ') + "c", "abc^"},
        {"Shift-Tab", std::string("ab") + "\x1b[Z" + "c", "abc^"},
        {"Alt and Ctrl with the arrows and pages",
         std::string("ab") + "\x1b[1;3D\x1b[1;3A" + keys::PgUp + keys::CtrlPgUp + "c", "abc^"},
        {"function keys without a binding", std::string("ab") + "\x1b[1;2P\x1b[15~\x1b[24~" + "c", "abc^"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PtySession s(options());
        ASSERT_TRUE(shows(s, "^"));
        s.send(r.keys);
        ASSERT_TRUE(harness::handled(s));  // what the keys drew, and any bell they rang, is here
        EXPECT_TRUE(shows(s, r.want));
        EXPECT_EQ(s.bells(), 0);
    }
}

TEST(KeyValues, ACharacterSplitAcrossReadsIsOneCharacter) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, "^"));
    // Each part is sent once the shell has read the one before.
    for (const char* part : {"a\xe6", "\x97", "\xa5z"}) {
        ASSERT_TRUE(s.wait_until([&] { return s.unread_input() == 0; })) << s.unread_input();
        s.send(part);
    }
    ASSERT_TRUE(shows(s, "a\xe6\x97\xa5z^"));
    // One Left over z, one over the whole character.
    s.send(std::string(keys::Left) + keys::Left + "Q");
    EXPECT_TRUE(shows(s, "aQ^\xe6\x97\xa5z"));
}

}  // namespace
