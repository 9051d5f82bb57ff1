/*
 * Keeps a one-entry drive table, C at the root directory, which drive_map fills on first use and
 * find_drive searches.
 */
#include "shell/drives.h"

#include <cctype>
#include <cstdlib>

#include "shell/util.h"

namespace {
std::vector<Drive> g_map;
bool g_loaded = false;
}  // namespace

void reload_drive_map() {
    g_map.clear();
    g_map.push_back({'C', "/"});
    g_loaded = true;
}

const std::vector<Drive>& drive_map() {
    if (!g_loaded) reload_drive_map();
    return g_map;
}

// Either case matches, since 'c' is raised to 'C'. The pointer is into g_map, so it goes stale at
// the next reload_drive_map.
const Drive* find_drive(char letter) {
    for (const Drive& d : drive_map())
        if (d.letter == std::toupper(static_cast<unsigned char>(letter))) return &d;
    return nullptr;
}

char drive_of(std::string_view) { return 'C'; }
char current_drive() { return drive_of(get_cwd()); }
std::string drive_root(char letter) {
    const Drive* d = find_drive(letter);
    return d ? d->root : std::string();
}
int change_drive(char) { return -1; }
void remember_drive_dir(std::string_view) {}
