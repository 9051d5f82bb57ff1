// Names that others chose, completed in a real terminal and run: whatever bytes a name holds,
// the line that completion builds hands /bin/sh exactly that one name, runs nothing else, and
// "cd" enters exactly that directory. In each of the three modes: plain, cycling (-t) and the
// popup (-w).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/pty_session.h"
#include "tests/harness/run_shell.h"
#include "tests/harness/screen.h"

using harness::PtySession;
using harness::SessionOptions;
using harness::TempDir;
namespace keys = harness::keys;
namespace fs = std::filesystem;

namespace {

// Each name begins with a two-character key of its own (typed to pick it), apart from the
// names whose first character is the point. The ones that would create a file named X if
// any part of them ran are built so.
const std::vector<std::string> kNames = {
    "a1 b",  // a blank only: the double-quote form
    "a2;touch${IFS}X",
    "a3&touch${IFS}X&",
    "a4|touch${IFS}X",
    "a5<in",
    "a6>X",
    "a7(x)",
    "a8$(touch${IFS}X)",
    "a9`touch${IFS}X`",
    "b1\\x",
    "b2\"x",
    "b3'x",
    "b4*",
    "b5?",
    "b6[ab]",
    "b7#x",
    "b8 ~x",  // "~" after a blank: the shell's own tilde expansion
    "b9!x",
    "c1%PATH%",
    "c2\nx",  // a line feed
    "c3$*x",  // the shell's own last-word substitution
    "c4~",
    "c5=x",
    "c6\tx",
    "c7\"\"x",  // a pair of double quotes
    "c8 x'y\"z$(touch${IFS}X)",
    "~d1",
};

// Names used relative to the working directory: their first character matters to sh.
struct Relative {
    std::string name;
    std::string typed;  // what is typed before the Tab
    std::string arg;    // what the program must receive
};
const std::vector<Relative> kRelative = {
    {"-f1", "-f", "./-f1"},  // never an option
    {"#f1", "#f", "#f1"},    // never a comment
};

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The order in which cycling and the popup offer candidates: letters folded, then bytes.
std::vector<std::string> offered(std::vector<std::string> names, bool dirs) {
    if (dirs)
        for (std::string& n : names) n += '/';
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
        });
    });
    return names;
}

bool has_blank(const std::string& name) { return name.find(' ') != std::string::npos; }

// box/ holds every name as a file, dirs/ as a directory; a program outside records its working
// directory and its arguments.
class CompleteQuoting : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& n : kNames) {
            fix_.file("box/" + n);
            fix_.mkdir("dirs/" + n);
        }
        for (const Relative& r : kRelative) fix_.file(r.name);
        rec_ = tools_.file("rec",
                           "#!/bin/sh\n{ pwd -P; printf '\\0'; for a; do printf '%s\\0' \"$a\"; done; "
                           "printf 'END\\0'; } >> '" +
                               tools_.path() + "/log'\n");
        ::chmod(rec_.c_str(), 0755);
        before_ = listing();
    }

    // Every path under the fixture, for "nothing was created".
    std::vector<std::string> listing() const {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(fix_.path())) all.push_back(e.path().string());
        std::sort(all.begin(), all.end());
        return all;
    }

    // The working directory and arguments of the next run of the recorder, then the log is
    // emptied. Empty when it did not run.
    std::vector<std::string> next_run() {
        const std::string log = tools_.path() + "/log";
        std::string text;
        for (int i = 0; i < 500; ++i) {
            text = harness::read_file(log);
            if (text.size() >= 4 && text.compare(text.size() - 4, 4, std::string("END\0", 4)) == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ofstream(log, std::ios::trunc).close();
        std::vector<std::string> fields;
        std::size_t at = 0;
        for (std::size_t z; (z = text.find('\0', at)) != std::string::npos; at = z + 1)
            fields.push_back(text.substr(at, z - at));
        if (fields.empty() || fields.back() != "END") return {};
        fields.pop_back();
        if (!fields.empty() && !fields[0].empty() && fields[0].back() == '\n') fields[0].pop_back();
        return fields;
    }

    SessionOptions options(const char* mode) const {
        SessionOptions o;
        o.cwd = fix_.path();
        o.args = {"-q"};
        if (mode != nullptr) o.args.push_back(mode);
        return o;
    }

    // Completes one name of kNames under `dir` after `command` in the given mode, then Enter.
    static void complete(PtySession& s, const char* mode, const std::string& command, const std::string& dir,
                         const std::string& name, bool dirs) {
        const std::string key = name.substr(0, 2);
        if (mode == nullptr) {
            // Plain mode offers a name with a blank only after an opening quote.
            s.send(command + dir + (has_blank(name) ? "\"" : "") + key);
            s.send(keys::Tab);
        } else if (std::string(mode) == "-t") {
            // Cycle from the first candidate to this one.
            const std::vector<std::string> order = offered(kNames, dirs);
            const auto at = std::find(order.begin(), order.end(), dirs ? name + "/" : name) - order.begin();
            s.send(command + dir);
            for (long i = 0; i <= at; ++i) s.send(keys::Tab);
        } else {
            s.send(command + dir);
            s.send(keys::Tab);
            ASSERT_TRUE(s.wait_until([&] { return s.alt_screen(); })) << s.dump();
            s.send(key);  // the search selects it
            s.send(keys::Enter);
            ASSERT_TRUE(s.wait_until([&] { return !s.alt_screen(); })) << s.dump();
        }
        s.send(keys::Enter);
    }

    void every_name_reaches_sh_as_one_word(const char* mode) {
        PtySession s(options(mode));
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        for (const std::string& name : kNames) {
            SCOPED_TRACE("name '" + name + "'");
            complete(s, mode, rec_ + " ", "box/", name, false);
            const std::vector<std::string> run = next_run();
            ASSERT_EQ(run.size(), 2u) << s.dump();
            EXPECT_EQ(run[1], "box/" + name) << s.dump();
        }
        for (const Relative& r : kRelative) {
            SCOPED_TRACE("name '" + r.name + "'");
            s.send(rec_ + " " + r.typed);
            s.send(keys::Tab);
            s.send(keys::Enter);
            const std::vector<std::string> run = next_run();
            ASSERT_EQ(run.size(), 2u) << s.dump();
            EXPECT_EQ(run[1], r.arg);
        }
        EXPECT_EQ(listing(), before_) << "a part of a name ran";
    }

    void cd_enters_every_directory(const char* mode) {
        PtySession s(options(mode));
        ASSERT_TRUE(s.wait_for("]")) << s.dump();
        const std::string top = harness::real_path(fix_.path());
        for (const std::string& name : kNames) {
            SCOPED_TRACE("directory '" + name + "'");
            complete(s, mode, "cd ", "dirs/", name, true);
            s.send(rec_ + "\r");
            const std::vector<std::string> run = next_run();
            ASSERT_EQ(run.size(), 1u) << s.dump();
            EXPECT_EQ(run[0], top + "/dirs/" + name) << s.dump();
            s.send("cd " + top + "\r");
        }
        EXPECT_EQ(listing(), before_) << "a part of a name ran";
    }

    TempDir fix_;
    TempDir tools_;
    std::string rec_;
    std::vector<std::string> before_;
};

TEST_F(CompleteQuoting, PlainModeNamesReachShAsOneWord) { every_name_reaches_sh_as_one_word(nullptr); }
TEST_F(CompleteQuoting, CyclingModeNamesReachShAsOneWord) { every_name_reaches_sh_as_one_word("-t"); }
TEST_F(CompleteQuoting, PopupNamesReachShAsOneWord) { every_name_reaches_sh_as_one_word("-w"); }

TEST_F(CompleteQuoting, PlainModeCdEntersTheNamedDirectory) { cd_enters_every_directory(nullptr); }
TEST_F(CompleteQuoting, CyclingModeCdEntersTheNamedDirectory) { cd_enters_every_directory("-t"); }
TEST_F(CompleteQuoting, PopupCdEntersTheNamedDirectory) { cd_enters_every_directory("-w"); }

TEST_F(CompleteQuoting, ALineFeedShowsAsCaretJAndTheQuoteStaysOpenForTheNextTab) {
    fix_.file("box/p;q1");
    fix_.file("box/p;q2");
    PtySession s(options(nullptr));
    ASSERT_TRUE(s.wait_for("]")) << s.dump();
    s.send("ls box/c2");
    s.send(keys::Tab);
    EXPECT_TRUE(s.wait_for("ls box/'c2^Jx'")) << s.dump();
    s.send(keys::Esc);  // the line is dropped
    ASSERT_TRUE(harness::handled(s));
    // Two names share "p;q": that much goes in, in a quote left open; the next Tab reads it
    // back and completes the one the typed "2" picks.
    s.send("ls box/p");
    s.send(keys::Tab);
    ASSERT_TRUE(s.wait_for("ls box/'p;q")) << s.dump();
    s.send("2");
    s.send(keys::Tab);
    EXPECT_TRUE(s.wait_for("ls box/'p;q2'")) << s.dump();
}

}  // namespace
