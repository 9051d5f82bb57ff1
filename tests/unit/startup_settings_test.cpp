// The settings file read at start-up and "alias -w" with no file name, through the program,
// each run with a HOME of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/harness/run_shell.h"

using harness::read_file;
using harness::run_shell;
using harness::RunOptions;
using harness::TempDir;

namespace {

RunOptions at_home(const TempDir& home, std::vector<std::string> args = {"-q"}) {
    RunOptions o;
    o.args = std::move(args);
    o.env["HOME"] = home.path();
    o.env["KESTRUNE_HISTFILE"] = "";
    return o;
}

}  // namespace

TEST(StartupSettings, ReadAsMinusSWouldBeforeTheFirstCommandUnlessMinusSIsGiven) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;  // "@" stands for HOME
        bool config_folder;                      // the file under XDG_CONFIG_HOME
        const char* input;
        const char* expected;  // in the output; "" when the file must not have been read
    };
    const std::vector<Case> cases = {
        {"plain", {"-q"}, {}, false, "ll\nh\n", "\nLL\n"},
        {"before -x", {"-q", "-x", "ll"}, {}, false, "", "LL\n"},
        {"before -c, after the options before it", {"-c", "ll"}, {}, false, "", "echo LL\nLL\n"},
        {"XDG_CONFIG_HOME", {"-q"}, {{"XDG_CONFIG_HOME", "@/conf"}}, true, "ll\n", "\nLL\n"},
        {"not with -s", {"-q", "-s", "/dev/null"}, {}, false, "ll\n", ""},
        {"not with -s in KESTRUNE", {}, {{"KESTRUNE", "-q -s /dev/null"}}, false, "ll\n", ""},
    };
    for (const Case& c : cases) {
        TempDir home;
        const std::string folder = c.config_folder ? "/conf/kestrune" : "/.config/kestrune";
        std::filesystem::create_directories(home.path() + folder);
        home.file(folder.substr(1) + "/settings", "# start-up\nalias ll = echo LL\n-x set FROMFILE=1\n");
        RunOptions o = at_home(home, c.args);
        for (auto [k, v] : c.env) o.env[k] = v[0] == '@' ? home.path() + v.substr(1) : v;
        const auto r = run_shell(c.input, o);
        if (*c.expected) {
            EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.what << ": " << r.out;
        } else {
            EXPECT_EQ(r.out.find("LL"), std::string::npos) << c.what << ": " << r.out;
        }
        // Its lines stay out of the history.
        EXPECT_EQ(r.out.find("alias ll"), std::string::npos) << c.what << ": " << r.out;
        EXPECT_EQ(r.out.find("cannot find file"), std::string::npos) << c.what;
    }
    // No file, no word about it.
    TempDir home;
    const auto r = run_shell("echo hi\n", at_home(home));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("cannot find file"), std::string::npos);
}

TEST(StartupSettings, AliasMinusWWithoutANameWritesTheStartupFile) {
    TempDir home;
    const std::string file = home.path() + "/.config/kestrune/settings";
    // No folder yet: it is made, for its owner alone.
    auto r = run_shell("alias ll = echo LL\nalias -w\n", at_home(home));
    EXPECT_NE(r.out.find("1 alias written to file '" + file + "'.\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(file), "alias ll = echo LL\n");
    struct stat st {};
    ASSERT_EQ(::stat((home.path() + "/.config/kestrune").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The file's other lines stay where they were; the aliases take the first one's place.
    home.file(".config/kestrune/settings",
              "set FOO=bar\n# mine\nalias old = echo OLD\nalias -w elsewhere\nalias two = echo TWO\nexec "
              "echo hi\n");
    r = run_shell("alias new = echo NEW\nunalias two\nalias -w\n", at_home(home));
    EXPECT_NE(r.out.find("2 aliases written to file '" + file + "'.\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(file),
              "set FOO=bar\n# mine\nalias old = echo OLD\nalias new = echo NEW\n"
              "alias -w elsewhere\nexec echo hi\n");
    // The next shell has them.
    r = run_shell("new\nold\n", at_home(home));
    EXPECT_NE(r.out.find("\nNEW\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nOLD\n"), std::string::npos) << r.out;
}
