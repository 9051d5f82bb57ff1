// Whole-file reads of the small files the shell and the scan look at, /proc's among them.
#include <gtest/gtest.h>

#include <string>

#include "base/util.h"
#include "tests/harness/run_shell.h"

namespace {

TEST(ReadSmallFile, WholeContentOfFilesThatReportNoSize) {
    harness::TempDir d;
    // Longer than one read, with bytes a text read would change.
    std::string content(10000, 'x');
    content[5000] = '\0';
    content[9999] = '\n';
    EXPECT_EQ(read_small_file(d.file("big", content).c_str()), content);
    EXPECT_EQ(read_small_file(d.file("empty", "").c_str()), std::string());
    // /proc files have a size of 0 and are read to their end all the same.
    const std::optional<std::string> mounts = read_small_file("/proc/self/mountinfo");
    ASSERT_TRUE(mounts.has_value());
    EXPECT_NE(mounts->find(" - "), std::string::npos);
    EXPECT_EQ(mounts->back(), '\n');
    EXPECT_FALSE(read_small_file((d.path() + "/missing").c_str()).has_value());
    EXPECT_FALSE(read_small_file(d.path().c_str()).has_value());  // a directory cannot be read
}

}  // namespace
