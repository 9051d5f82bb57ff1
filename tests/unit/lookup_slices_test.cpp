// The lookup over a database file cut into slices matched side by side: whatever the cuts,
// it gives exactly what the one-by-one matcher gives over the whole text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "finder/dirdb.h"
#include "finder/lookup.h"
#include "tests/harness/run_shell.h"

namespace {

DirList sliced(const std::string& path, std::string_view name, std::size_t slice) {
    const int fd = open_db_file(path);
    EXPECT_GE(fd, 0);
    DirList found;
    EXPECT_TRUE(match_db_fd(fd, name, found, slice));
    ::close(fd);
    return found;
}

DirList whole(const std::string& text, std::string_view name) {
    DirList list;
    list.parse(text);
    return match_dirs(list, name);
}

// Lines that test the reader's rules (CR LF, NUL, no slash, empty last component, case,
// lengths at the limit, a last line without a line end) and the matcher's (exact hides
// beginnings; the longest beginning wins), packed short so that cuts fall everywhere.
const char kOdd[] =
    "/a/needle\r\n/b/Needle\n/x\0y/needle\n//needle\n/needle/\nneedle\n/c/needlE\r\r\n"
    "/d/nee\n/e/needles\n/f/n\n/g/NEEDLE/h\n/needle\n\n/\n/i/needle\r";

TEST(LookupSlices, OddLinesAgreeAtEveryCut) {
    harness::TempDir tmp;
    const std::string text(kOdd, sizeof kOdd - 1);
    const std::string path = tmp.file("QDX_DAT", text);
    for (const char* name : {"needle", "NEEDLEX", "nee", "n", "x", "/needle", "needle\r", "\n"})
        for (std::size_t slice = 1; slice <= text.size() + 1; ++slice)
            EXPECT_TRUE(sliced(path, name, slice).bytes() == whole(text, name).bytes())
                << "name " << name << ", slices of " << slice;
}

// Large enough for many slices of many chunks each: lines cut by chunk ends, overlong lines
// (just within and just past the limit, with and without a CR), random junk.
TEST(LookupSlices, LargeFileAgreesAcrossChunksAndSlices) {
    std::mt19937 rnd(5);
    std::string text;
    const char* tails[] = {"ne", "NEe", "needle", "n", "nee\r", "x/n", "needlE\r", "Needles"};
    while (text.size() < 6u << 20) {
        const unsigned kind = rnd() % 100;
        if (kind == 0) {
            const std::size_t len = kDbEntryMax - 9 + rnd() % 12;  // around the limit
            text += "/" + std::string(len - 8, 'L') + "/needle" + (rnd() % 2 ? "\r\n" : "\n");
        } else if (kind == 1) {
            for (unsigned i = 0, n = rnd() % 100; i < n; ++i) text += static_cast<char>(rnd());
        } else if (kind < 20) {
            text += "/p" + std::to_string(rnd() % 100) + "/" + tails[rnd() % 8] + "\n";
        } else {
            text += "/q" + std::to_string(rnd()) + "/z" + std::to_string(rnd() % 1000) + "\n";
        }
    }
    text += "/last/needle";
    harness::TempDir tmp;
    const std::string path = tmp.file("QDX_DAT", text);
    for (const char* name : {"needle", "needlex", "NE", "z7", "last"}) {
        const DirList want = whole(text, name);
        for (std::size_t slice :
             {std::size_t{1} << 30, std::size_t{65537}, std::size_t{300001}, kLookupSliceMin})
            EXPECT_TRUE(sliced(path, name, slice).bytes() == want.bytes())
                << "name " << name << ", slices of " << slice;
    }
    const DirList found = sliced(path, "needle", 65537);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[found.size() - 1], "/last/needle");
}

TEST(LookupSlices, EmptyNameAndEmptyFile) {
    harness::TempDir tmp;
    DirList found;
    EXPECT_TRUE(sliced(tmp.file("full", "/a/needle\n"), "", 1).empty());
    EXPECT_TRUE(sliced(tmp.file("empty", ""), "needle", 1).empty());
    const int fd = open_db_file(tmp.file("dir_db", "/a\n"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(match_db_fd(fd, "a", found));  // a descriptor no longer open
}

}  // namespace
