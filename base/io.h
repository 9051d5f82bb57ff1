// Reads and writes on a descriptor that carry on where a signal or a short transfer left them,
// for the whole program: no caller retries EINTR or a short write itself. Each is only a loop
// around read(2), pread(2) or write(2), so a signal handler or a child between fork and exec
// may call it too.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

// One read (at `at`, for the pread form), started again when a signal interrupts it: the
// bytes it read, 0 at the end of the file, or -1 with errno set.
ssize_t read_some(int fd, void* buf, std::size_t size);
ssize_t read_some(int fd, void* buf, std::size_t size, off_t at);

// Reads until `size` bytes are in or the file ends: fewer only at its end. On an error, what
// was read before it when that was anything (errno tells), else -1.
ssize_t read_full(int fd, void* buf, std::size_t size);
ssize_t read_full(int fd, void* buf, std::size_t size, off_t at);
// Exactly `size` bytes at `at`: false on an error, or when the file ends before them.
bool read_exactly(int fd, void* buf, std::size_t size, off_t at);

// Writes all of the bytes, going on after a short write or a signal. false with errno set on
// an error (ENOSPC when the file takes no more bytes); `written`, when given, gets how many
// bytes went out in either case.
bool write_all(int fd, const void* data, std::size_t size, std::size_t* written = nullptr);
bool write_all(int fd, std::string_view data, std::size_t* written = nullptr);

// A file written as a stream of small pieces (lines, records), in large writes: the pieces
// are gathered up to `chunk` bytes, which go out with one write_all when the next piece would
// not fit, so a large file takes few system calls and is never held whole (a piece of a chunk
// or more goes out as it is). The first failure stands: whatever is put after it is dropped,
// and finish() gives false with its errno. `stop`, when given, is asked before each write:
// true gives the file up with EINTR (the user's interrupt).
class ChunkWriter {
public:
    ChunkWriter(int fd, std::size_t chunk, bool (*stop)() = nullptr);
    void put(std::string_view bytes);
    void put(const void* data, std::size_t size) {
        put(std::string_view(static_cast<const char*>(data), size));
    }
    // Writes what is gathered: true when every write went through.
    bool finish();
    bool failed() const { return error_ != 0; }

private:
    void write_out(std::string_view bytes);

    int fd_;
    std::size_t chunk_;
    bool (*stop_)();
    std::string gathered_;
    int error_ = 0;
};
