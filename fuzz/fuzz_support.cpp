#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {

void silence_stdout() {
    std::fflush(stdout);
    const int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        dup2(fd, 1);
        close(fd);
    }
}

const std::string& scratch_dir() {
    static const std::string dir = [] {
        // In memory when possible: some targets write a file for every input.
        std::string t =
            access("/dev/shm", W_OK) == 0 ? "/dev/shm/kestrune-fuzz-XXXXXX" : "/tmp/kestrune-fuzz-XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        // Removed at exit by a name of its own: the string may be destroyed first.
        static char name[64];
        std::snprintf(name, sizeof name, "%s", t.c_str());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(name, ec);
        });
        return t;
    }();
    return dir;
}

}  // namespace fuzz
