// What the command word and a variable reference complete against: the programs along PATH,
// kept between Tabs, and the environment's variable names.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The shell's own command names (built-ins, aliases), given by the layer that defines them.
using CommandNames = std::function<std::vector<std::string>()>;

// Every name the executable search would find along PATH: the regular files each PATH directory
// holds that the user may execute, an empty entry or "." standing for the current directory.
// The listing is kept; a directory is read again when PATH changes, when it is another
// directory than before (a relative entry after a cd), or when its modification time changes.
class PathPrograms {
public:
    // Sorted as strsort sorts, each name once.
    const std::vector<std::string>& names();
    // How many directories the last call read from disk (for tests and benchmarks).
    std::size_t reads() const { return reads_; }
    // Changes whenever the listing names() gives changes, so a copy of it can tell it is stale.
    std::size_t generation() const { return generation_; }

private:
    struct Dir {
        std::string path;
        bool known = false;  // the listing below may be kept
        dev_t dev = 0;
        ino_t ino = 0;
        struct timespec mtime {};
        struct timespec ctime {};
        std::vector<std::string> programs;
    };
    bool refresh(Dir& d);  // true when the directory's listing changed

    std::string path_value_;
    bool have_path_ = false;
    std::vector<Dir> dirs_;
    std::vector<std::string> merged_;
    std::size_t reads_ = 0;
    std::size_t generation_ = 0;
};

// The environment's variable names that sh can reference ($NAME): a letter or "_", then
// letters, digits and "_". Sorted as strsort sorts.
std::vector<std::string> environment_names();
