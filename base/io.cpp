/*
 * Wraps the read and write system calls in loops that hide interrupted and partial transfers. The
 * public read functions share two helpers, where a null offset pointer selects the descriptor's
 * own position. ChunkWriter builds on write_all, gathering small pieces in memory and keeping the
 * first error. It has no destructor to flush or close, so finish() must be called or the last
 * gathered bytes are lost.
 */
#include "base/io.h"

#include <unistd.h>

#include <cerrno>

namespace {

// `at` null: at the descriptor's own offset. A negative offset is the kernel's to refuse.
ssize_t read_once(int fd, void* buf, std::size_t size, const off_t* at) {
    for (;;) {
        const ssize_t n = at ? ::pread(fd, buf, size, *at) : ::read(fd, buf, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

ssize_t read_until_full(int fd, void* buf, std::size_t size, const off_t* at) {
    char* p = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < size) {
        // pread leaves the descriptor's position alone, so the offset has to advance by what has
        // already arrived.
        off_t here = at ? *at + static_cast<off_t>(got) : 0;
        const ssize_t n = read_once(fd, p + got, size - got, at ? &here : nullptr);
        // Bytes already read win over the error, so a caller that needs them all must compare the
        // count, as read_exactly does.
        if (n < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

ssize_t read_some(int fd, void* buf, std::size_t size) { return read_once(fd, buf, size, nullptr); }
ssize_t read_some(int fd, void* buf, std::size_t size, off_t at) { return read_once(fd, buf, size, &at); }
ssize_t read_full(int fd, void* buf, std::size_t size) { return read_until_full(fd, buf, size, nullptr); }
ssize_t read_full(int fd, void* buf, std::size_t size, off_t at) {
    return read_until_full(fd, buf, size, &at);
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
            // A write that returns 0 sets no errno, and retrying it could loop forever, so it is
            // turned into an error here.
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

ChunkWriter::ChunkWriter(int fd, std::size_t chunk, bool (*stop)()) : fd_(fd), chunk_(chunk), stop_(stop) {
    gathered_.reserve(chunk);
}

// With a chunk of 10 and 7 bytes gathered, a piece of 5 sends out the 7 and is then gathered
// itself; a piece of 12 follows the 7 directly. Gathered bytes go first, which keeps the output in
// order.
void ChunkWriter::put(std::string_view bytes) {
    if (gathered_.size() + bytes.size() > chunk_) {
        if (!gathered_.empty()) write_out(gathered_);
        gathered_.clear();
        // Too large to gather: written as it is.
        if (bytes.size() >= chunk_) return write_out(bytes);
    }
    if (!failed()) gathered_.append(bytes);
}

void ChunkWriter::write_out(std::string_view bytes) {
    if (failed()) return;
    // The stop check comes before the write, so a stop drops these bytes whole.
    if (stop_ && stop_())
        error_ = EINTR;
    else if (!write_all(fd_, bytes))
        error_ = errno;
}

bool ChunkWriter::finish() {
    write_out(gathered_);
    gathered_.clear();
    // errno may have changed since the write that failed, so the saved value is put back for the
    // caller.
    if (failed()) errno = error_;
    return !failed();
}
