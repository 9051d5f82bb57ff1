// The index beside a directory database: a lookup through it gives exactly what reading every
// line gives, and an index that does not describe the very file opened, or that someone else
// could have written, is never used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/drives.h"
#include "base/util.h"
#include "finder/dbindex.h"
#include "finder/dbupdate.h"
#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "tests/harness/run_shell.h"

namespace {

// Keeps the outcome beside the bytes, because empty bytes alone are ambiguous: a name with no
// match and an index that was passed over can both leave nothing found.
struct Looked {
    IndexLookup how;
    std::string found;  // the matches' bytes
};

class DbIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the modes of the files the tests create, whatever umask the runner has; the mode
        // test below expects 0644 and 0600 exactly.
        old_umask_ = ::umask(022);
        drive_ = harness::real_path(tmp_.path());
        // The helpers work out the index's place from this path at each call, so a test that
        // assigns db_ anew moves all of them to the other database.
        db_ = drive_ + "/QDX_DAT";
        ::setenv("KESTRUNE_DRIVES", ("d=" + drive_).c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (drive_ + "/cache").c_str(), 1);
        // drives_ was constructed before the variables above were set, so it has to be read again
        // after them.
        drives_.reload();
    }
    void TearDown() override {
        ::umask(old_umask_);
        ::unsetenv("KESTRUNE_DRIVES");
        ::unsetenv("XDG_CACHE_HOME");
    }

    // A database of a few thousand lines: short, 8-byte and long last components, every case,
    // bytes above 127, repeated lines, components that share long beginnings.
    static DirList generated(bool closed = false) {
        // The constant seed gives the same random sequence on each run, so a failure can be
        // repeated.
        std::mt19937 rnd(11);
        // The draws below take rnd() % 16, which is the number of words here; a word added or
        // removed needs that number changed too.
        const char* words[] = {"needle",
                               "Needle",
                               "NEEDLES",
                               "needlework",
                               "nee",
                               "n",
                               "src",
                               "Src2",
                               "verylongcomponent",
                               "verylongcomponentB",
                               "eightchr",
                               "EightChrs",
                               "caf\xc3\xa9",
                               "lib",
                               "a",
                               "zz"};
        DirList list;
        for (int i = 0; i < 5000; ++i) {
            std::string e;
            // One to four components, each a word and a number. The number is 0 unless a
            // one-in-three draw picks one of 0 to 49, so "needle0" is far more common than
            // "needle37", and names such as "nEeDlE0" have many exact matches.
            for (unsigned depth = 1 + rnd() % 4; depth-- > 0;)
                e += "/" + std::string(words[rnd() % 16]) + std::to_string(rnd() % 3 == 0 ? rnd() % 50 : 0);
            if (rnd() % 7 == 0) e += "/" + std::string(words[rnd() % 16]);  // a bare word last
            list.add(e);
        }
        // These lines do not depend on the draws. They guarantee a repeated line, a match in
        // another case and one long component at two depths, and the removal test counts on
        // "/x/needle" being there.
        for (const char* e :
             {"/x/needle", "/x/needle", "/y/NEEDLE", "/verylongcomponent", "/q/verylongcomponent"})
            list.add(e);
        // A closed list is written with mode 0600, index included, which the mode test checks.
        if (closed) list.mark_closed();
        return list;
    }
    // Writing the database also writes its index, so a test may expect Done straight afterwards. A
    // failed ASSERT leaves this helper but not the test that called it.
    void write_db(const DirList& list) const { ASSERT_TRUE(writeDirFile(db_, list)); }

    // The descriptor gives the database and the path leads to the index beside it. EXPECT is used
    // because ASSERT cannot be used in a function that returns a value. The bytes are copied out
    // since m ends with the function.
    Looked indexed(std::string_view name) const {
        const int fd = open_db_file(db_);
        EXPECT_GE(fd, 0);
        DirList m;
        const IndexLookup how = match_db_index(fd, db_, name, m);
        ::close(fd);
        return {how, std::string(m.bytes())};
    }
    // The reference answer: the same open, but matched by reading the lines, with no index path
    // given. It must stay independent of the index, or the comparison in expect_agrees proves
    // nothing.
    std::string plain(std::string_view name) const {
        const int fd = open_db_file(db_);
        EXPECT_GE(fd, 0);
        DirList m;
        EXPECT_TRUE(match_db_fd(fd, name, m));
        ::close(fd);
        return std::string(m.bytes());
    }
    // The outcome is checked as well as the bytes: for a name without matches, an index that was
    // passed over would also give "" and the comparison alone would succeed.
    void expect_agrees(std::string_view name) const {
        const Looked l = indexed(name);
        EXPECT_EQ(l.how, IndexLookup::Done) << name;
        EXPECT_EQ(l.found, plain(name)) << name;
    }
    std::string idx() const { return db_index_path(db_); }

    harness::TempDir tmp_;
    std::string drive_, db_;
    Drives drives_;
    mode_t old_umask_ = 0;
};

// A key is eight bytes wide. "verylongcomponent", "verylongcomponentB0" and "verylongcomp" all
// begin with "verylong", so their keys cannot tell them apart and the line itself must decide;
// "eightch", "eightchr" and "eightchr0" are one byte below, at and above that width.
const char* const kNames[] = {
    "needle",
    "NEEDLE",
    "nEeDlE0",  // exact, any case
    "needlex",
    "needlew",
    "NEEDLESS",
    "nee",
    "ne",
    "zzz",
    "caf\xc3\xa9x",  // beginnings
    "verylongcomponent",
    "VERYLONGCOMPONENTB0",
    "verylongcomponentx",
    "verylongcomp",  // past the key
    "eightchr",
    "eightchr0",
    "eightch",  // at the key's length
    "qqq",
    "#",
    "\xff",  // nothing begins so
    "/needle",
    "needle/",  // a separator in the name
    "a",
    "n",
    "z",  // one byte
};

}  // namespace

TEST_F(DbIndexTest, AgreesWithReadingEveryLine) {
    write_db(generated());
    for (const char* name : kNames) expect_agrees(name);
    // The empty name is answered through the index with no matches, not handed to the slower
    // reading.
    EXPECT_EQ(indexed("").how, IndexLookup::Done);
    EXPECT_EQ(indexed("").found, "");
    // Too many candidates: the lookup reads the file instead.
    DirList many;
    // The loop includes its bound, so it adds one entry more than the limit, and all of them begin
    // with "s".
    for (std::size_t i = 0; i <= kIndexCandidatesMax; ++i) many.add("/d/s" + std::to_string(i));
    write_db(many);
    EXPECT_EQ(indexed("s").how, IndexLookup::Unusable);
    // The same index still serves a narrower name: Unusable above concerned the number of
    // candidates for "s", not the state of the index.
    expect_agrees("s100");
}

// The keys are folded as the lookup folds names: letters of every script, decomposed and
// precomposed alike, and components whose fold shares more with the name than their characters
// do.
TEST_F(DbIndexTest, AgreesWithReadingEveryLineInEveryScript) {
    std::mt19937 rnd(5);
    const char* words[] = {"\u0414\u041e\u041c",
                           "\u0434\u043e\u043ca",
                           "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3",
                           "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c2-long",
                           "stra\u00dfe",
                           "STRASSE",
                           "strasbourg",
                           "na\u00efve",
                           "nai\u0308ve",
                           "NA\u00cfVE-caf\u00e9",
                           "\u0130zmir",
                           "izmir",
                           "\u0131l\u0131k",
                           "a\ufb03x",
                           "afz",
                           "\u212aelvin"};
    DirList list;
    for (int i = 0; i < 3000; ++i) {
        std::string e;
        // Two components in three get no number here, so many words stand whole at the end of a
        // line and can match exactly.
        for (unsigned depth = 1 + rnd() % 3; depth-- > 0;)
            e += "/" + std::string(words[rnd() % 16]) + (rnd() % 3 == 0 ? std::to_string(rnd() % 20) : "");
        list.add(e);
    }
    write_db(list);
    // The names repeat the words in other cases, compositions and lengths. The test does not say
    // what "naive" should find, just that both ways of looking find the same.
    for (const char* name : {"\u0434\u043e\u043c",
                             "\u0414\u041e\u041cA",
                             "\u0434\u043e",
                             "\u03c3\u03af\u03c3\u03c5\u03c6\u03bf\u03c3",
                             "\u03a3\u038a\u03a3\u03a5\u03a6\u039f\u03a3-LONG",
                             "STRASSE",
                             "stra\u00df",
                             "stras",
                             "strasz",
                             "strasbourgx",
                             "NA\u00cfVE",
                             "nai\u0308ve-caf\u00e9",
                             "naive",
                             "\u0130",
                             "i",
                             "I",
                             "\u0131",
                             "affa",
                             "aff",
                             "kelvin",
                             "KELVINX",
                             "\u00e9"})
        expect_agrees(name);
}

// An index from before the keys were folded in every script holds other keys: it is passed
// over (the lookup reads the database and finds what it holds), and the next write of the
// database makes it anew.
TEST_F(DbIndexTest, AnIndexOfTheFormerVersionIsPassedOverAndMadeAnew) {
    DirList list;
    for (const char* e : {"/a/\u0414\u041e\u041c", "/b/\u0434\u043e\u043c", "/c/other"}) list.add(e);
    write_db(list);
    ASSERT_EQ(indexed("\u0434\u043e\u043c").how, IndexLookup::Done);
    const int fd = ::open(idx().c_str(), O_WRONLY);
    // Just the eight bytes of the mark are replaced. Size and records stay as they were, so the
    // mark alone must be enough to have the index passed over.
    ASSERT_EQ(::pwrite(fd, "KESIDX2\n", 8, 0), 8);
    ::close(fd);
    EXPECT_EQ(indexed("\u0434\u043e\u043c").how, IndexLookup::Unusable);
    // The name looked up carries no drive letter, so the working directory is put on the test
    // drive first.
    ASSERT_EQ(::chdir(drive_.c_str()), 0);
    DirList m;
    ASSERT_TRUE(lookup_dirs(drives_, "\u0434\u043e\u043c", m, stdout));
    // Both spellings are found, in the order of the file and with their own letters: folding
    // serves the comparison and does not change what is returned.
    EXPECT_EQ(std::string(m.bytes()), "/a/\u0414\u041e\u041c\n/b/\u0434\u043e\u043c\n");
    ASSERT_EQ(::mkdir((drive_ + "/fresh").c_str(), 0755), 0);
    ASSERT_TRUE(add_dir_to_db(drives_, 'd', drive_ + "/fresh"));
    EXPECT_EQ(indexed("\u0434\u043e\u043c").how, IndexLookup::Done);
    expect_agrees("\u0414\u041e\u041c");
}

TEST_F(DbIndexTest, EmptyDatabaseAndLookupThroughTheDrive) {
    // A database without lines still gets an index, and that index must answer Done rather than
    // count as broken.
    write_db(DirList());
    expect_agrees("needle");
    write_db(generated());
    ASSERT_EQ(::chdir(drive_.c_str()), 0);
    for (const char* name : {"needle", "needlex", "qqq"}) {
        DirList m;
        ASSERT_TRUE(lookup_dirs(drives_, name, m, stdout));
        EXPECT_EQ(std::string(m.bytes()), plain(name)) << name;
    }
}

// Every change to the database after its index was written makes the index stale.
TEST_F(DbIndexTest, StaleIndexIsPassedOver) {
    struct Case {
        const char* what;
        std::function<void(const std::string& db)> change;
    } cases[] = {
        {"rewritten by another writer",
         [](const std::string& db) { ASSERT_TRUE(replace_file(db, "/needle\n")); }},
        {"appended to",
         [](const std::string& db) {
             const int fd = ::open(db.c_str(), O_WRONLY | O_APPEND);
             ASSERT_EQ(::write(fd, "/z/needle\n", 10), 10);
             ::close(fd);
         }},
        {"touched",
         [](const std::string& db) { ASSERT_EQ(::utimensat(AT_FDCWD, db.c_str(), nullptr, 0), 0); }},
        {"touched back to its own time",
         [](const std::string& db) {
             struct stat st {};
             ASSERT_EQ(::stat(db.c_str(), &st), 0);
             // Setting the old times again restores the modification time but moves the inode's
             // change time, which a program cannot set this way. That is the trace the index has
             // to notice; the pause gives the clock time to move on, so that the two change times
             // differ.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::usleep(2000);
             ASSERT_EQ(::utimensat(AT_FDCWD, db.c_str(), times, 0), 0);
         }},
        {"changed in place, its times put back",
         [](const std::string& db) {
             struct stat st {};
             ASSERT_EQ(::stat(db.c_str(), &st), 0);
             const int fd = ::open(db.c_str(), O_WRONLY);
             // Writes the "/" that is already the first byte, so size and text stay the same. The
             // times were taken before the write and are put back after it, which again leaves the
             // change time as the sign.
             ASSERT_EQ(::pwrite(fd, "/", 1, 0), 1);
             ::close(fd);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, db.c_str(), times, 0), 0);
         }},
        {"renamed over by a copy",
         [](const std::string& db) {
             // The copy has the same text under the same name, but it is another inode, so
             // comparing contents or size would not reveal it.
             const std::string text = harness::read_file(db);
             const std::string other = db + ".copy";
             ASSERT_TRUE(replace_file(other, text));
             ASSERT_EQ(::rename(other.c_str(), db.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        // Writing anew gives each case a fresh database and index, so changes do not add up, and
        // the check before the change shows that the change caused the refusal.
        write_db(generated());
        ASSERT_EQ(indexed("needle").how, IndexLookup::Done) << c.what;
        c.change(db_);
        EXPECT_EQ(indexed("needle").how, IndexLookup::Unusable) << c.what;
    }
}

TEST_F(DbIndexTest, CorruptOrTruncatedIndexIsPassedOver) {
    // Overwrites bytes in place and leaves the file's size alone, so a case that uses it tests the
    // contents and not the length.
    const auto poke = [](const std::string& path, off_t at, std::string_view bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    const auto record_of = [this](std::string_view entry_key) {
        // The first record whose key is that of `entry_key`.
        const std::string text = harness::read_file(idx());
        const std::uint64_t key = index_key(entry_key);
        // A header of 72 bytes comes first, then records of 16: the key in the first eight bytes
        // and the line's place in the last eight. The first record is thus at 72 with its place at
        // 80, and the next record at 88. The bound keeps a partial record at the end from being
        // read.
        for (std::size_t at = 72; at + 16 <= text.size(); at += 16) {
            std::uint64_t k = 0;
            std::memcpy(&k, text.data() + at, 8);
            if (k == key) return static_cast<off_t>(at);
        }
        ADD_FAILURE() << "no record";
        // Offset 0 is the header, not a record; the failure is already recorded by then, so a case
        // that goes on from here cannot pass unnoticed.
        return off_t{0};
    };
    struct Case {
        const char* what;
        std::function<void()> harm;
    } cases[] = {
        {"cut by one byte",
         [&] {
             struct stat st {};
             ::stat(idx().c_str(), &st);
             ASSERT_EQ(::truncate(idx().c_str(), st.st_size - 1), 0);
         }},
        {"cut at a record's end",
         [&] {
             struct stat st {};
             ::stat(idx().c_str(), &st);
             // Sixteen bytes are one whole record, so what remains still divides evenly into
             // records; a check of the remainder alone would accept it.
             ASSERT_EQ(::truncate(idx().c_str(), st.st_size - 16), 0);
         }},
        {"cut inside the header", [&] { ASSERT_EQ(::truncate(idx().c_str(), 40), 0); }},
        {"empty", [&] { ASSERT_EQ(::truncate(idx().c_str(), 0), 0); }},
        {"wrong magic", [&] { poke(idx(), 0, "X"); }},
        {"a record pointing into a line",
         [&] {
             // The place holds the line's length in its low 16 bits and its offset above them.
             // Offset 100 and length 7 make 100 * 65536 + 7 = 6553607; adding 1 << 16 gives offset
             // 101 with the same length, which is inside the line.
             std::uint64_t where = 0;
             const off_t at = record_of("needle");
             const std::string text = harness::read_file(idx());
             std::memcpy(&where, text.data() + at + 8, 8);
             where += std::uint64_t{1} << 16;
             poke(idx(), at + 8, std::string_view(reinterpret_cast<const char*>(&where), 8));
         }},
        {"a record with a wrong length",
         [&] {
             // Subtracting 1 shortens the length and leaves the offset alone, as the length is not
             // zero and nothing is borrowed from the upper bits.
             std::uint64_t where = 0;
             const off_t at = record_of("needle");
             const std::string text = harness::read_file(idx());
             std::memcpy(&where, text.data() + at + 8, 8);
             where -= 1;
             poke(idx(), at + 8, std::string_view(reinterpret_cast<const char*>(&where), 8));
         }},
        {"a record pointing at another name's line",
         [&] {
             const std::string text = harness::read_file(idx());
             // The place taken from "lib" is a real line with a right length, so bounds and line
             // ends are in order; just comparing the line's last component with the key shows the
             // mismatch.
             const off_t from = record_of("lib");
             poke(idx(), record_of("needle") + 8, std::string_view(text.data() + from + 8, 8));
         }},
        {"a record pointing past the end",
         [&] {
             // Shifted down by 16 bits, 1 << 40 is offset 16777216, far beyond the generated text
             // of about five thousand short lines; the 7 is an ordinary length.
             const std::uint64_t where = std::uint64_t{1} << 40 | 7;
             poke(idx(), record_of("needle") + 8, std::string_view(reinterpret_cast<const char*>(&where), 8));
         }},
    };
    for (const Case& c : cases) {
        write_db(generated());
        ASSERT_EQ(indexed("needle").how, IndexLookup::Done) << c.what;
        c.harm();
        // The name must be the one whose record was harmed, since a lookup of another name might
        // not reach that record.
        const Looked l = indexed("needle");
        EXPECT_EQ(l.how, IndexLookup::Unusable) << c.what;
        // Matches gathered before the bad record was met must not be left in the result, or a
        // caller that then reads the database would have them twice.
        EXPECT_EQ(l.found, "") << c.what;
    }
}

// A correct index that someone else could have put there, or a link to one, is not used.
TEST_F(DbIndexTest, PlantedIndexIsPassedOver) {
    // In these cases the records stay correct; what changes is the owner, mode, type, link count
    // or age of the index file.
    struct Case {
        const char* what;
        bool needs_root;
        std::function<void(const std::string& idx)> plant;
    } cases[] = {
        {"owned by another user", true,
         [](const std::string& i) { ASSERT_EQ(::chown(i.c_str(), 4242, 4242), 0); }},
        {"writable by the group", false,
         [](const std::string& i) { ASSERT_EQ(::chmod(i.c_str(), 0664), 0); }},
        {"writable by all", false, [](const std::string& i) { ASSERT_EQ(::chmod(i.c_str(), 0646), 0); }},
        {"a symbolic link to a good one", false,
         [](const std::string& i) {
             // The link leads to the very index that was accepted a moment ago, so the refusal can
             // come just from the name being a link.
             ASSERT_EQ(::rename(i.c_str(), (i + ".real").c_str()), 0);
             ASSERT_EQ(::symlink((i + ".real").c_str(), i.c_str()), 0);
         }},
        {"a second name of a file", false,
         [](const std::string& i) { ASSERT_EQ(::link(i.c_str(), (i + ".other").c_str()), 0); }},
        {"older than the database", false,
         [](const std::string& i) {
             // One second after the epoch, for access and modification alike, is earlier than any
             // database the test has just written.
             const timespec old[2] = {{1, 0}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, i.c_str(), old, 0), 0);
         }},
    };
    for (const Case& c : cases) {
        // Giving a file to another user needs root, so without it this case is left out and the
        // others still run.
        if (c.needs_root && ::geteuid() != 0) continue;
        // The new write must put a regular index in place of what the last case planted. The
        // leftover names are removed after it, so a link still standing would lead nowhere and
        // fail the check below.
        write_db(generated());
        ::unlink((idx() + ".real").c_str());
        ::unlink((idx() + ".other").c_str());
        ASSERT_EQ(indexed("needle").how, IndexLookup::Done) << c.what;
        c.plant(idx());
        EXPECT_EQ(indexed("needle").how, IndexLookup::Unusable) << c.what;
    }
}

TEST_F(DbIndexTest, IndexTakesTheDatabasesModeWithoutWriteForOthers) {
    struct stat st {};
    // The closed list has to come last: the part after the loop goes on with the 0600 database it
    // leaves.
    for (const bool closed : {false, true}) {
        write_db(generated(closed));
        ASSERT_EQ(::stat(idx().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, closed ? 0600u : 0644u) << closed;
    }
    // A database appended to keeps being its owner's alone, and so does its index.
    ASSERT_EQ(::stat(db_.c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 07777, 0600u);
    ::mkdir((drive_ + "/fresh").c_str(), 0755);
    // The addition writes the database again, and neither it nor the index may fall back to the
    // 0644 that the umask would allow.
    ASSERT_TRUE(add_dir_to_db(drives_, 'd', drive_ + "/fresh"));
    ASSERT_EQ(::stat(idx().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(indexed("fresh").how, IndexLookup::Done);
}

// The writes that keep the database current keep its index current too, or make one.
TEST_F(DbIndexTest, UpdatesOfTheDatabaseKeepTheIndexRight) {
    // The second pass starts without an index, so the first addition has to make one from the
    // whole database and not just add to it.
    for (const bool had_index : {true, false}) {
        write_db(generated());
        if (!had_index) {
            ASSERT_EQ(::unlink(idx().c_str()), 0);
        }
        for (const char* d : {"/needle", "/NEEDLEx", "/zz"}) {
            // The folder is made under the drive's path, while the database holds it relative to
            // the drive, as "/needle".
            ASSERT_EQ(::mkdir((drive_ + d).c_str(), 0755), 0);
            ASSERT_TRUE(add_dir_to_db(drives_, 'd', drive_ + d));
        }
        for (const char* name : {"needle", "needlex", "zz", "zzq", "qqq"}) expect_agrees(name);
        EXPECT_NE(plain("needle").find("/needle\n"), std::string::npos);
        // Removing "/x" also takes what lies below it, so "/x/needle" must be gone from the file
        // and from the index's answers.
        ASSERT_TRUE(remove_dirs_from_db(drives_, 'd', {"/needle", "/x"}));
        for (const char* name : {"needle", "needlex", "nee", "zz"}) expect_agrees(name);
        EXPECT_EQ(plain("needle").find("/x/needle"), std::string::npos);
        // The folders are removed so that mkdir succeeds again in the second pass.
        for (const char* d : {"/needle", "/NEEDLEx", "/zz"}) ::rmdir((drive_ + d).c_str());
    }
}

TEST_F(DbIndexTest, FallbackDatabaseHasItsIndexBesideIt) {
    ASSERT_EQ(::mkdir(db_.c_str(), 0755), 0);  // the drive's own place cannot take a file
    // Writes by drive and not by path, since choosing another place when the first cannot be
    // written is what this test needs.
    ASSERT_TRUE(writeDirList(*drives_.find('d'), generated()));
    // From here on the helpers read the fallback file and look for the index beside that one.
    db_ = db_fallback_path('d');
    expect_agrees("needle");
}
