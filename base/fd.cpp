#include "base/fd.h"

#include <fcntl.h>

Fd open_folder(const std::string& path) {
    // O_PATH: a folder the caller may write and search but not list still takes files.
    return Fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}
