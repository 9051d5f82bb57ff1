// The real shell with piped input in a folder that others can write: a data file planted there
// never decides how a command runs, and what the shell writes into a pipe keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness/run_shell.h"

using harness::run_shell;
using harness::RunOptions;

namespace {

constexpr const char kPath[] = "/usr/local/bin:/usr/bin:/bin";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PlantedDataFile, NeverTurnsACommandIntoAnAssociation) {
    harness::TempDir d;
    const std::string shared = harness::real_path(d.mkdir("shared"));
    // Sticky, as /tmp is: in a folder anyone may change, no data file counts for a bare word.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    d.mkdir("shared/proj");
    struct Case {
        const char* line;
        const char* output;  // what sh writes for it
    } cases[] = {
        {"ls -d proj", "proj\n"},        // a program on PATH
        {"umask 027; umask", "0027\n"},  // one of sh's own commands
        {"export X=1", ""},              // the shell's own now
    };
    std::string input = "ext class echo ASSOCIATED %1\next exe echo ASSOCIATED %1\n";
    for (const Case& c : cases) {
        const std::string line = c.line;
        const std::string word = line.substr(0, line.find(' '));
        d.file("shared/" + word + ".class", "planted\n");
        d.file("shared/" + word + ".exe", "planted\n");
        input += std::string(c.line) + "\n";
    }
    // A name that is no command still finds its data file here, as before.
    d.file("shared/Report.class", "data\n");
    input += "Report arg\n";
    RunOptions o;
    o.cwd = shared;
    o.env["PROMPT"] = "@";
    o.env["PATH"] = kPath;
    const auto r = run_shell(input, o);
    for (const Case& c : cases) {
        const std::string line = c.line;
        EXPECT_TRUE(has(r.out, "@" + line + "\n" + c.output)) << line << "\n" << r.out;
        EXPECT_FALSE(has(r.out, "ASSOCIATED " + line.substr(0, line.find(' ')))) << r.out;
    }
    EXPECT_TRUE(has(r.out, "@Report arg\nASSOCIATED Report arg\n")) << r.out;
}

TEST(HostileText, ListingsIntoAPipeKeepTheExactBytes) {
    // Only a terminal gets control bytes made visible; a listing saved to a file reads back.
    const std::string seq = "\x1b]0;owned\x07";
    harness::TempDir d;
    // Quoted, since the sequence holds a ";"; one quoted text is stored without its quotes.
    const std::string rc = d.file("rc", "alias z = 'true " + seq + "'\next txt = 'true " + seq + "'\n");
    RunOptions o;
    o.args = {"-q", "-s", rc, "-c", "alias", "-c", "ext", "-c", "set EVIL"};
    o.env["EVIL"] = seq;
    const auto r = run_shell("", o);
    EXPECT_TRUE(has(r.out, "z = true " + seq + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "txt = true " + seq + "\n")) << r.out;
    EXPECT_TRUE(has(r.out, "EVIL = " + seq + "\n")) << r.out;
}

}  // namespace
