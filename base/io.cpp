#include "base/io.h"

#include <unistd.h>

#include <cerrno>

namespace {

// `at` < 0: read at the descriptor's offset.
ssize_t read_once(int fd, void* buf, std::size_t size, off_t at) {
    for (;;) {
        const ssize_t n = at < 0 ? ::read(fd, buf, size) : ::pread(fd, buf, size, at);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t read_until_full(int fd, void* buf, std::size_t size, off_t at) {
    char* p = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read_once(fd, p + got, size - got, at < 0 ? at : at + static_cast<off_t>(got));
        if (n < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

ssize_t read_some(int fd, void* buf, std::size_t size) { return read_once(fd, buf, size, -1); }

ssize_t read_some(int fd, void* buf, std::size_t size, off_t at) {
    if (at < 0) {
        errno = EINVAL;
        return -1;
    }
    return read_once(fd, buf, size, at);
}

ssize_t read_full(int fd, void* buf, std::size_t size) { return read_until_full(fd, buf, size, -1); }

ssize_t read_full(int fd, void* buf, std::size_t size, off_t at) {
    if (at < 0) {
        errno = EINVAL;
        return -1;
    }
    return read_until_full(fd, buf, size, at);
}

bool read_exactly(int fd, void* buf, std::size_t size, off_t at) {
    return read_full(fd, buf, size, at) == static_cast<ssize_t>(size);
}

bool write_all(int fd, const void* data, std::size_t size, std::size_t* written) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written) *written = done;
    return ok;
}

bool write_all(int fd, std::string_view data, std::size_t* written) {
    return write_all(fd, data.data(), data.size(), written);
}
