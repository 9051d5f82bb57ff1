// Keys that reach the line as values: keys with no binding never type anything, and a
// character is one key however its bytes arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "editor/echo.h"
#include "tests/harness/pty_session.h"

using harness::PtySession;
using harness::SessionOptions;
namespace keys = harness::keys;

namespace {

constexpr const char kPrompt[] = "> ";
constexpr int kFirstRow = 1;  // the main loop writes a newline before the first prompt

SessionOptions options() {
    SessionOptions o;
    o.env["PROMPT"] = kPrompt;
    return o;
}

// Waits until the first row shows the prompt and `want` with the cursor at its ^.
::testing::AssertionResult shows(PtySession& s, const std::string& want) {
    const std::size_t caret = want.find('^');
    const std::string text = want.substr(0, caret) + want.substr(caret + 1);
    const int col = 2 + display_width(want.substr(0, caret));
    const bool ok =
        s.wait_until(
            [&] { return s.row(kFirstRow) == kPrompt + text || (text.empty() && s.row(kFirstRow) == ">"); },
            3000) &&
        s.wait_until([&] { return s.cursor().row == kFirstRow && s.cursor().col == col; }, 1000);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "want \"" << kPrompt << text << "\" cursor at " << col << "\n"
                                         << s.dump();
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
        EXPECT_TRUE(shows(s, r.want));
        EXPECT_EQ(s.bells(), 0);
    }
}

TEST(KeyValues, ACharacterSplitAcrossReadsIsOneCharacter) {
    PtySession s(options());
    ASSERT_TRUE(shows(s, "^"));
    s.send("a\xe6");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s.send("\x97");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s.send("\xa5z");
    ASSERT_TRUE(shows(s, "a\xe6\x97\xa5z^"));
    // One Left over z, one over the whole character.
    s.send(std::string(keys::Left) + keys::Left + "Q");
    EXPECT_TRUE(shows(s, "aQ^\xe6\x97\xa5z"));
}

}  // namespace
