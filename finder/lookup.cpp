#include "finder/lookup.h"

#include <cstring>

namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Length of the common beginning of a component and the (already folded) name, case ignored.
inline std::size_t common_prefix(std::string_view comp, std::string_view folded) {
    const std::size_t n = comp.size() < folded.size() ? comp.size() : folded.size();
    std::size_t i = 0;
    while (i < n && fold(static_cast<unsigned char>(comp[i])) == static_cast<unsigned char>(folded[i])) ++i;
    return i;
}

}  // namespace

std::string_view last_component(std::string_view entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

std::vector<std::size_t> match_dirs(const DirList& list, std::string_view name) {
    std::vector<std::size_t> exact;
    std::vector<std::size_t> best;   // entries sharing the longest beginning found so far
    if (name.empty()) return exact;
    std::string folded(name);
    for (char& c : folded) c = static_cast<char>(fold(static_cast<unsigned char>(c)));

    // One pass does the work of every shortening pass: the pass for length n finds exactly the
    // entries whose common beginning with the name is at least n, so the first pass that finds
    // anything is the one for the longest common beginning of all.
    std::size_t best_len = 0;
    const unsigned char first = static_cast<unsigned char>(folded[0]);
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view comp = last_component(list[i]);
        if (comp.empty() || fold(static_cast<unsigned char>(comp[0])) != first) continue;
        const std::size_t len = common_prefix(comp, folded);
        if (len == folded.size() && comp.size() == folded.size()) exact.push_back(i);
        if (!exact.empty()) continue;
        if (len > best_len) {
            best_len = len;
            best.clear();
        }
        if (len == best_len) best.push_back(i);
    }
    return exact.empty() ? best : exact;
}
