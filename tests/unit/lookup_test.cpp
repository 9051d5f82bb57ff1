// The lookup by name (exact last component, else the longest beginning), the qdx program and
// the shell's "qdx" built-in and -y fallback, run on trees built by the tests.
#include "finder/lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/harness/run_shell.h"

namespace {

std::vector<std::string> lookup(const std::string& db, const std::string& name) {
    DirList list;
    list.parse(db);
    const DirList found = match_dirs(list, name);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size(); ++i) out.emplace_back(found[i]);
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

using Lines = std::vector<std::string>;

// A drive with the examples' directories, and the qdx program run inside it.
class Finder : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"os2/dll", "tools/os2", "progs", "programs", "a/b", "c"})
            tmp_.mkdir("drive/" + std::string(d));
        drive_ = harness::real_path(tmp_.path() + "/drive");
    }
    harness::RunResult qdx(const std::vector<std::string>& args, const std::string& cwd = "") {
        harness::RunOptions o;
        o.program = QDX_BIN;
        o.args = args;
        o.cwd = cwd.empty() ? drive_ : cwd;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        return harness::run_shell("", o);
    }
    harness::RunResult shell(const std::string& input, std::vector<std::string> args = {"-q"}) {
        harness::RunOptions o;
        o.args = std::move(args);
        o.cwd = drive_;
        o.env["KESTRUNE_DRIVES"] = "c=" + drive_;
        o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
        return harness::run_shell(input, o);
    }
    static Lines lines(const std::string& out) {
        Lines v;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    harness::TempDir tmp_;
    std::string drive_;
};

}  // namespace

TEST(Lookup, ExactElseLongestBeginning) {
    const std::string db = "/os2\n/os2/dll\n/tools/os2\n/programs\n/progs\n/Prog-Files\n/x/a/b\n";
    struct Case {
        const char* name;
        Lines want;
    } cases[] = {
        {"OS2", {"/os2", "/tools/os2"}},  // exact, case ignored; /os2/dll not offered
        {"dll", {"/os2/dll"}},
        {"prog", {"/programs", "/progs", "/Prog-Files"}},
        {"progx", {"/programs", "/progs", "/Prog-Files"}},  // four characters decide
        {"progsx", {"/progs"}},                             // the longest beginning wins
        {"PROGRAMS", {"/programs"}},                        // exact beats beginnings
        {"q", {}},
        {"", {}},
        // A separator in the name: compared as a whole, so only its beginning can match.
        {"a/b", {}},
        {"os2/dll", {"/os2", "/tools/os2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(db, c.name), c.want) << c.name;
}

// Letter case is ignored in every script; a beginning is made of whole characters of the name
// and of the component.
TEST(Lookup, FoldsEveryScript) {
    const std::string db =
        "/\u0414\u041e\u041c\n/tools/\u0434\u043e\u043c\n/\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2\n/"
        "stra\u00dfe\n"
        "/STRASSE-x\n/na\u00efve\n/x/nai\u0308ve\n/\u0131spanak\n/\u0130zmir\n/izmir2\n/a\ufb03x\n/afz\n";
    struct Case {
        const char* name;
        Lines want;
    } cases[] = {
        {"\u0434\u043e\u043c", {"/\u0414\u041e\u041c", "/tools/\u0434\u043e\u043c"}},
        {"\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3",
         {"/\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2"}},  // final sigma
        {"NA\u00cfVE", {"/na\u00efve", "/x/nai\u0308ve"}},  // precomposed and decomposed
        {"STRASSE", {"/stra\u00dfe"}},
        {"strasz", {"/STRASSE-x"}},  // "stras" would end inside the sharp s of straße
        {"stra\u00dfx", {"/stra\u00dfe", "/STRASSE-x"}},
        {"\u0130ZMIR", {"/\u0130zmir"}},
        {"i", {"/izmir2"}},  // not the dotted capital I, nor the dotless i
        {"I", {"/izmir2"}},
        {"\u0131", {"/\u0131spanak"}},
        {"affa", {"/afz"}},  // "aﬃx" shares "aff" of the fold, but only its "a"
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(db, c.name), c.want) << c.name;
}

TEST(Lookup, OddEntriesDoNotBreakIt) {
    DirMatcher m("xx");
    for (const char* e : {"xx", "", "/", "//", "/a/", "xx/"}) m.feed(e);
    ASSERT_EQ(m.matches().size(), 1u);  // only the entry that is just "xx"
    EXPECT_EQ(m.matches()[0], "xx");
}

TEST_F(Finder, ProgramRescansAndPrintsAbsolutePaths) {
    auto r = qdx({"c:"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Scanning drive C .. .  .\nDone.\n");  // into a pipe: no progress field
    const std::string db = read_file(drive_ + "/QDX_DAT");
    EXPECT_NE(db.find("/os2\n/os2/dll\n"), std::string::npos);
    EXPECT_NE(db.find("/a\n/a/b\n"), std::string::npos);

    r = qdx({"os2", "progx", "q", "", "dll"});
    EXPECT_EQ(r.status, 1);  // "q" and "" match nothing
    EXPECT_EQ(lines(r.out), (Lines{drive_ + "/os2", drive_ + "/tools/os2", drive_ + "/programs",
                                   drive_ + "/progs", drive_ + "/os2/dll"}))
        << "in database order: " << db;
    EXPECT_EQ(r.err, "No directory matches: q\nNo directory matches: \n");
}

TEST_F(Finder, ProgramDriveArguments) {
    tmp_.mkdir("other/deep");
    const std::string other = harness::real_path(tmp_.path() + "/other");
    harness::RunOptions o;
    o.program = QDX_BIN;
    o.args = {"c:", "d:\\work", "x:"};  // anything after the colon is ignored; x is unknown
    o.cwd = drive_;
    o.env["KESTRUNE_DRIVES"] = "c=" + drive_ + ";d=" + other;
    o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
    const auto r = harness::run_shell("", o);
    EXPECT_EQ(r.status, 2);  // x is no drive
    EXPECT_EQ(r.err, "Drive X: is not defined\n");
    EXPECT_EQ(lines(r.out).size(), 4u) << r.out;
    EXPECT_NE(r.out.find("Scanning drive C"), std::string::npos);
    EXPECT_NE(r.out.find("Scanning drive D"), std::string::npos);
    EXPECT_EQ(read_file(other + "/QDX_DAT"), "/deep\n");
}

TEST_F(Finder, LookupWithoutDatabaseScansFirstAndKeepsOutputClean) {
    const auto r = qdx({"dll"});
    EXPECT_EQ(r.status, 0);
    // Read by a program, the output is only the paths; the scan's messages go elsewhere.
    EXPECT_EQ(r.out, drive_ + "/os2/dll\n");
    EXPECT_NE(r.err.find("Scanning drive C"), std::string::npos);
    EXPECT_TRUE(exists(drive_ + "/QDX_DAT"));
}

TEST_F(Finder, SubdirectoryDriveJoinsItsDirectory) {
    harness::RunOptions o;
    o.program = QDX_BIN;
    o.args = {"b"};
    o.cwd = drive_ + "/a";
    o.env["KESTRUNE_DRIVES"] = "c=/;w=" + drive_;
    o.env["XDG_CACHE_HOME"] = tmp_.path() + "/cache";
    tmp_.file("drive/QDX_DAT", "/a\n/a/b\n");
    EXPECT_EQ(harness::run_shell("", o).out, drive_ + "/a/b\n");
    o.cwd = tmp_.path();  // outside the drive's directory: drive c, whose database is elsewhere
    o.env["KESTRUNE_DRIVES"] = "w=" + drive_;
    EXPECT_EQ(harness::run_shell("", o).out, "");  // on no drive: nothing
}

TEST_F(Finder, UnwritableRootUsesTheCacheAndReadsItBack) {
    // A directory in the file's place stands for a root the database cannot be written to.
    tmp_.mkdir("drive/QDX_DAT");
    auto r = qdx({"c:"});
    const std::string fallback = tmp_.path() + "/cache/kestrune/QDX_DATC";
    ASSERT_TRUE(exists(fallback)) << r.out;
    EXPECT_NE(read_file(fallback).find("/tools/os2\n"), std::string::npos);
    // The next lookup reads it from there: an entry only the cached file has is found.
    std::ofstream(fallback, std::ios::app) << "/only/in/cache\n";
    tmp_.mkdir("drive/only/in/cache");
    r = qdx({"cache"});
    EXPECT_EQ(r.out, drive_ + "/only/in/cache\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Finder, RescanIntoTheCacheIsNotHiddenByAnOlderDriveFile) {
    // A drive file someone else wrote, in a folder the user cannot write to: the rescan goes to
    // the cache, and the lookups must read that newer file, not the old one.
    const std::string fallback = tmp_.path() + "/cache/kestrune/QDX_DATC";
    tmp_.mkdir("cache/kestrune");
    struct Case {
        const char* drive_file;
        const char* cached;
        bool cached_newer;
        const char* want;  // below the drive
    } cases[] = {
        {"/old/os2\n", "/new/os2\n", true, "/new/os2"},
        {"/old/os2\n", "/new/os2\n", false, "/old/os2"},  // the drive's own file, when newer
    };
    tmp_.mkdir("drive/old/os2");
    tmp_.mkdir("drive/new/os2");
    for (const auto& c : cases) {
        tmp_.file("drive/QDX_DAT", c.drive_file);
        tmp_.file("cache/kestrune/QDX_DATC", c.cached);
        const timespec older[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (c.cached_newer ? drive_ + "/QDX_DAT" : fallback).c_str(), older, 0),
                  0);
        EXPECT_EQ(qdx({"os2"}).out, drive_ + c.want + "\n") << c.want;
    }
}

TEST_F(Finder, MalformedDatabaseIsHandled) {
    std::string junk = "/os2\n";
    junk += std::string(10000, '\x01') + "\n";
    junk += "/" + std::string(70000, 'x') + "/os2\n";  // far beyond PATH_MAX: skipped whole
    junk += std::string("\0\0\0/os2\n", 8);
    junk += "os2\n\n/last/os2";  // no line end
    tmp_.file("drive/QDX_DAT", junk);
    tmp_.mkdir("drive/last/os2");
    const auto r = qdx({"os2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines(r.out), (Lines{drive_ + "/os2", drive_ + "/last/os2"}));
}

TEST_F(Finder, BuiltinChangesDirectoryAndRescans) {
    auto r = shell("qdx\nqdx c:\nqdx dll\ncd\nqdx nothing-like-it\ncd\nh\n");
    EXPECT_NE(r.out.find("qdx what?\n"), std::string::npos);
    EXPECT_NE(r.out.find("Scanning drive C .. .  .\n"), std::string::npos);
    EXPECT_NE(r.out.find("Done."), std::string::npos);
    // "cd" alone prints where the shell is: twice the found directory.
    const std::string here = drive_ + "/os2/dll\n";
    const auto first = r.out.find(here);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(here, first + here.size()), std::string::npos) << r.out;
    // The qdx lines are recorded, the dispatched directory is not.
    EXPECT_NE(r.out.find("qdx dll"), std::string::npos);
    EXPECT_EQ(r.out.find(": " + drive_ + "/os2/dll"), std::string::npos) << r.out;
}

TEST_F(Finder, FailedCdFallsBackWithOptionY) {
    tmp_.file("drive/QDX_DAT", "/os2\n/os2/dll\n");
    auto r = shell("cd dll\ncd\n", {"-q", "-y"});
    EXPECT_NE(r.out.find(drive_ + "/os2/dll\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("Cannot change"), std::string::npos);
    r = shell("cd dll\n", {"-q"});
    EXPECT_NE(r.err.find("Cannot change to this directory: dll"), std::string::npos);
}

TEST_F(Finder, FoundDirectoryIsEnteredNeverRunAsACommand) {
    // Names the dispatcher would read otherwise, and a planted line that is no directory: each
    // must be entered (or, when it is none, reported), never handed to the command processor.
    struct Case {
        const char* dir;   // created in the drive; "" for the planted line only
        const char* name;  // looked up
    } cases[] = {
        {"zq;touch PWNED; ", "zq"},   // trailing blank: trimmed, the rest would run
        {"bk\\x;touch PWNED", "bk"},  // a backslash is a separator to the shell's own paths
        {"qq\"x;touch PWNED", "qq"},  // quotes are removed from a line that names a directory
        {"st$*;touch PWNED", "st"},   // "$*" is the last-word substitution
        {"", "gone"},                 // a stale or planted entry
    };
    std::string db;
    for (const auto& c : cases)
        if (*c.dir) tmp_.mkdir("drive/" + std::string(c.dir)), db += "/" + std::string(c.dir) + "\n";
    db += "/gone;touch PWNED\n";
    for (const auto& c : cases) {
        for (const auto& args : {std::vector<std::string>{"-q"}, std::vector<std::string>{"-q", "-y"}}) {
            tmp_.file("drive/QDX_DAT", db);  // a vanished entry is taken out when found
            const bool via_cd = args.size() == 2;
            const std::string cmd = (via_cd ? "cd " : "qdx ") + std::string(c.name);
            const auto r = shell("echo first\n" + cmd + "\ncd\n", args);
            const std::string here = *c.dir ? drive_ + "/" + c.dir : drive_;
            EXPECT_NE(r.out.find("\n" + here + "\n"), std::string::npos) << cmd << "\n" << r.out << r.err;
            EXPECT_FALSE(exists(drive_ + "/PWNED")) << cmd;
            // A directory that is no longer there is reported, by its name and nothing else; the
            // built-in then says that nothing matched, the cd fallback stays silent.
            const std::string err = *c.dir ? ""
                                           : "Directory no longer exists: " + drive_ + "/gone;touch PWNED\n" +
                                                 (via_cd ? "" : "No directory matches: gone\n");
            EXPECT_EQ(r.err, err) << cmd;
            ::unlink((drive_ + "/PWNED").c_str());
        }
    }
}
