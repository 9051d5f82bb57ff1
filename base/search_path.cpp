/*
 * Splits PATH at each colon into the directories to look in: "/bin::/usr/bin" gives "/bin", "."
 * and "/usr/bin", and a PATH set to nothing gives just ".".
 */
#include "base/search_path.h"

#include <cstdlib>

std::vector<std::string> split_search_path(std::string_view path) {
    std::vector<std::string> dirs;
    for (;;) {
        const std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        dirs.push_back(dir.empty() ? "." : dir);
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return dirs;
}

std::vector<std::string> search_path_dirs() {
    const char* env = std::getenv("PATH");
    return split_search_path(env ? env : kDefaultSearchPath);
}
