// A file descriptor that is closed (and so unlocked) when it goes out of scope, and the open
// folder that later names are resolved in.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Opens a folder once, so that every file then made, checked or renamed in it is named
// relative to this descriptor: a folder renamed, or swapped for a link, after it was opened
// changes nothing. The path is resolved as given (a link the user named is followed). Not ok(),
// errno set, when it is no folder or cannot be opened.
Fd open_folder(const std::string& path);

// A path taken apart into the folder that holds it and its name there: "a/b/c" is "a/b" and
// "c", "c" is "." and "c", "/c" is "/" and "c". The name is "" for a path that ends in "/".
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts split_path(const std::string& path);

// The folder that holds `path`, opened by open_folder, and the name of the file in it: what
// replaces or reads the file relative to that folder resolves its path once. The folder is not
// opened when the name is "" (dir then not ok(), errno untouched).
struct ParentFolder {
    Fd dir;
    std::string name;
};
ParentFolder open_parent(const std::string& path);
