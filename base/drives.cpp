/*
 * Maps drive letters to directories from an environment variable and turns drive-style paths into
 * native ones. The letter map decides which drive a path belongs to, and a second table holds the
 * last directory seen on each. Moves go through enter(), which changes directory and then records
 * the result, so dir() and resolve() can later start from it. Reloading rebuilds the map first,
 * then prunes the table against it.
 */
#include "base/drives.h"

#include <unistd.h>

#include <cstdlib>

#include "base/util.h"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_sep(char c) { return c == '/' || c == '\\'; }

// A drive's directory as getcwd will report it, so that prefix tests match: symbolic links
// resolved when the directory exists, trailing separators dropped.
std::string normalise_root(std::string_view dir) {
    // Backslashes become slashes before realpath sees them, since to it a backslash is an ordinary
    // name character. When it fails, the text as given is kept.
    std::string root(dir);
    for (char& c : root)
        if (c == '\\') c = '/';
    if (char* real = ::realpath(root.c_str(), nullptr)) {
        root = real;
        std::free(real);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The character after the prefix must be a separator: root "/home/me" covers "/home/me/src" but
// not "/home/meg". "/" needs its own case because it already ends in the separator that test looks
// for.
bool under_root(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    if (path.substr(0, root.size()) != root) return false;
    return path.size() == root.size() || path[root.size()] == '/';
}

std::string join(std::string_view dir, std::string_view rest) {
    std::string out(dir);
    if (rest.empty()) return out;
    // A root of "/" brings its own separator, so "/" and "etc" give "/etc", not "//etc".
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(rest);
    return out;
}

}  // namespace

void Drives::reload() {
    map_.clear();
    const char* env = std::getenv("KESTRUNE_DRIVES");
    std::string_view spec = env ? env : "";
    while (!spec.empty()) {
        const std::size_t semi = spec.find(';');
        std::string_view item = spec.substr(0, semi);
        spec = semi == std::string_view::npos ? std::string_view() : spec.substr(semi + 1);
        while (!item.empty() && is_ws(item.front())) item.remove_prefix(1);
        while (!item.empty() && is_ws(item.back())) item.remove_suffix(1);
        // "letter=absolute directory"; anything else is ignored.
        if (item.size() < 3 || !is_letter(item[0]) || item[1] != '=' || !is_sep(item[2])) continue;
        const Drive drive{upper(item[0]), normalise_root(item.substr(2))};
        bool replaced = false;
        // When a letter is given twice the later directory wins, but it keeps the earlier place in
        // the map.
        for (Drive& d : map_) {
            if (d.letter == drive.letter) {
                d = drive;
                replaced = true;
            }
        }
        if (!replaced) map_.push_back(drive);
    }
    if (map_.empty()) map_.push_back({'C', "/", false});
    // A remembered directory stays only while it still lies on its drive.
    for (auto it = last_dir_.begin(); it != last_dir_.end();) {
        const Drive* d = find(it->first);
        // Pruning has to follow the rebuild, as it tests against the new roots. With its entry
        // gone, dir() falls back to the root.
        if (d == nullptr || !under_root(it->second, d->root)) {
            it = last_dir_.erase(it);
        } else {
            ++it;
        }
    }
}

const Drive* Drives::find(char letter) const {
    for (const Drive& d : map_)
        if (d.letter == upper(letter)) return &d;
    return nullptr;
}

// With c=/ and h=/home/me, "/home/me/src" lies under both and goes to H, whose root is longer.
// Between equal roots the first in the map wins.
char Drives::drive_of(std::string_view abs_path) const {
    char best = 0;
    std::size_t best_len = 0;
    for (const Drive& d : map_) {
        if (under_root(abs_path, d.root) && (best == 0 || d.root.size() > best_len)) {
            best = d.letter;
            best_len = d.root.size();
        }
    }
    return best;
}

char Drives::current() const { return drive_of(get_cwd()); }

std::string Drives::root(char letter) const {
    const Drive* d = find(letter);
    return d ? d->root : std::string();
}

std::string Drives::dir(char letter) const {
    const Drive* d = find(letter);
    if (d == nullptr) return {};
    const auto it = last_dir_.find(d->letter);
    return it != last_dir_.end() ? it->second : d->root;
}

int Drives::change_to(char letter) {
    const Drive* d = find(letter);
    if (d == nullptr) return -1;
    // The remembered directory may have gone meanwhile; the root is the fallback.
    return enter(dir(letter)) == 0 ? 0 : enter(d->root);
}

int Drives::enter(const std::string& path) {
    if (::chdir(path.c_str()) != 0) return -1;
    // The directory is read back after the move, because the path given may be relative or lead
    // through a link.
    remember(get_cwd());
    return 0;
}

void Drives::remember(std::string_view abs_path) {
    if (abs_path.empty()) return;
    // The entry goes to the drive with the deepest root, whichever letter was used to get there.
    if (const char letter = drive_of(abs_path)) last_dir_[letter] = std::string(abs_path);
}

std::optional<std::string> Drives::resolve(std::string_view path) const {
    std::string p(path);
    // With H last in /home/me/docs, "h:a\b" becomes /home/me/docs/a/b, while "h:\a" becomes
    // /home/me/a if its root is /home/me.
    if (p.size() >= 2 && p[1] == ':' && find(p[0]) != nullptr) {
        const char letter = p[0];
        std::string rest = p.substr(2);
        for (char& c : rest)
            if (c == '\\') c = '/';
        if (rest.empty()) return dir(letter);
        if (rest[0] == '/') {
            // Leading separators are skipped so that join() puts in exactly one.
            std::size_t i = 0;
            while (i < rest.size() && rest[i] == '/') ++i;
            return join(root(letter), rest.substr(i));
        }
        return join(dir(letter), rest);
    }
    // Only a backslash gets here as a drive root; a path starting with "/" is already native and
    // falls through.
    if (!p.empty() && p[0] == '\\') {
        const char letter = current();
        if (letter == 0) return std::nullopt;
        std::size_t i = 0;
        while (i < p.size() && is_sep(p[i])) ++i;
        std::string rest = p.substr(i);
        for (char& c : rest)
            if (c == '\\') c = '/';
        return join(root(letter), rest);
    }
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}
