#include "base/fd.h"

#include <fcntl.h>

Fd open_folder(const std::string& path) {
    // O_PATH: a folder the caller may write and search but not list still takes files.
    return Fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

PathParts split_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

ParentFolder open_parent(const std::string& path) {
    PathParts parts = split_path(path);
    ParentFolder parent;
    if (!parts.name.empty()) parent.dir = open_folder(parts.folder);
    parent.name = std::move(parts.name);
    return parent;
}
