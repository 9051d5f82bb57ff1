// An extension typed with its dot names the same association as one typed without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/run_shell.h"
#include "tests/unit/language_fixture.h"
#include "tests/unit/recording_launcher.h"

namespace {

using Lines = std::vector<std::string>;

struct WithLauncher {
    RecordingLauncher launcher;
};

class ExtDot : protected WithLauncher, public LanguageTest {
protected:
    ExtDot() : LanguageTest(launcher) {}
};

TEST_F(ExtDot, TheDotIsDroppedWhereverAnExtensionIsTyped) {
    struct Case {
        Lines typed;
        std::string out;
        Lines ran;
    } cases[] = {
        {{"ext .md = view", "ext", "notes.md"}, "md = view\nview notes.md\n\n", {"view notes.md"}},
        {{"ext .MD view", "ext md", "a.Md"}, "md = view\nview a.Md\n\n", {"view a.Md"}},
        {{"ext md=view", "ext .md"}, "md = view\n", {}},
        {{"ext .md=view", "ext md=other", "ext"}, "md = other\n", {}},  // one entry, replaced
        {{"ext .md"}, "no such extension defined: 'md'\n", {}},
        {{"ext .md view", "unext md", "ext"}, "no extensions defined\n", {}},
        {{"ext md view", "unext .MD", "ext"}, "no extensions defined\n", {}},
        // Only one dot goes; the name keeps what the user typed in the message.
        {{"ext md view", "unext .doc"}, "no such extension defined: '.doc'\n", {}},
        {{"ext ..md view", "ext"}, ".md = view\n", {}},
    };
    for (const Case& c : cases) {
        reset();
        launcher = RecordingLauncher();
        EXPECT_EQ(run(c.typed).out, c.out) << c.typed.front();
        EXPECT_EQ(launcher.ran, c.ran) << c.typed.front();
    }
}

TEST(ExtDotProgram, ADataFileOpensThroughAnExtensionTypedWithItsDot) {
    harness::RunOptions o;
    o.env["PROMPT"] = "@";
    const auto r = harness::run_shell("ext .md = echo opened\nreadme.md\nunext .md\nreadme.md\n", o);
    EXPECT_NE(r.out.find("@readme.md\nopened readme.md\n"), std::string::npos) << r.out;
    // Removed again: the second line reaches sh as it stands.
    EXPECT_NE(r.err.find("readme.md: not found"), std::string::npos) << r.err;
}

}  // namespace
