// A path taken apart into its folder and its name, and that folder opened once.
#include "base/fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/harness/run_shell.h"

TEST(SplitPath, FolderAndName) {
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"a/b/c", "a/b", "c"}, {"c", ".", "c"}, {"/c", "/", "c"},    {"a/", "a", ""},
        {"/", "/", ""},        {"", ".", ""},   {"a//b", "a/", "b"},
    };
    for (const Case& c : cases) {
        const PathParts p = split_path(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
    }
}

TEST(OpenParent, OpensTheFolderThatHoldsTheName) {
    harness::TempDir d;
    d.file("sub/f", "x");
    const ParentFolder p = open_parent(d.path() + "/sub/f");
    ASSERT_TRUE(p.dir.ok());
    EXPECT_EQ(p.name, "f");
    EXPECT_EQ(::faccessat(p.dir.get(), "f", F_OK, 0), 0);

    EXPECT_FALSE(open_parent(d.path() + "/sub/").dir.ok());  // no name: no folder opened either
    errno = 0;
    EXPECT_FALSE(open_parent(d.path() + "/missing/f").dir.ok());
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_FALSE(open_parent(d.path() + "/sub/f/g").dir.ok());  // a file is no folder
    EXPECT_EQ(errno, ENOTDIR);
}
