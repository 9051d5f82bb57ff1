// What the completion tests share: one completer for a test program, as the shell keeps one for
// its session (a Tab's read of a directory serves the next Tab); a Tab at a marked cursor; and
// the process inside a fixture directory with the engine's output on /dev/null.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/drives.h"
#include "complete/complete.h"

namespace completion_test {

// The program's drive map, reloaded where a test sets KESTRUNE_DRIVES.
inline Drives& drives() {
    static Drives d;
    return d;
}

inline Completer& completer() {
    static Completer c(drives());
    return c;
}

// Tab at the cursor (marked '|' in the text) in plain mode; the line with the new cursor marked.
inline std::string tab(const std::string& marked) {
    std::string line = marked;
    const auto at = line.find('|');
    line.erase(at, 1);
    const CompletionReply done = completer().complete_word(line, static_cast<int>(at));
    line = done.now.line;
    line.insert(static_cast<std::size_t>(done.now.cursor), "|");
    return line;
}

// While it lives: the process in `dir`, standard output on /dev/null.
class InQuietDir {
public:
    explicit InQuietDir(const std::string& dir) : old_cwd_(getcwd(nullptr, 0)), saved_stdout_(dup(1)) {
        EXPECT_EQ(chdir(dir.c_str()), 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~InQuietDir() {
        std::fflush(stdout);
        dup2(saved_stdout_, 1);
        close(saved_stdout_);
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::free(old_cwd_);
    }
    InQuietDir(const InQuietDir&) = delete;
    InQuietDir& operator=(const InQuietDir&) = delete;

private:
    char* old_cwd_;
    int saved_stdout_;
};

}  // namespace completion_test
