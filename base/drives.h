// Drives are named directories, mapped by KESTRUNE_DRIVES ("c=/;h=/home/me"; default "c=/").
// Each drive remembers the directory the user was last in on it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Drive {
    char letter;        // upper case
    std::string root;   // absolute directory, no trailing separator except for "/"
    bool named = true;  // false for the map's default drive (KESTRUNE_DRIVES unset or empty)
};

// The drive map of a session (the shell's, or the qdx program's) and where the user last was
// on each drive. Letters are taken in either case.
class Drives {
public:
    Drives() { reload(); }  // from KESTRUNE_DRIVES as it is now

    // Re-reads KESTRUNE_DRIVES ("set"); a remembered directory stays while it lies on its drive.
    void reload();

    const std::vector<Drive>& map() const { return map_; }
    const Drive* find(char letter) const;            // nullptr when unknown
    char current() const;                            // letter of the longest root prefixing the cwd, or 0
    char drive_of(std::string_view abs_path) const;  // the same for any absolute path
    std::string root(char letter) const;             // "" when unknown
    // Where the user last was on a drive (its root at first); "" when the letter is unknown.
    std::string dir(char letter) const;

    // Makes the drive current, going back to where the user last was on it. 0 or -1.
    int change_to(char letter);
    // Changes the process's directory to `path`, taken as it stands (no drive form), and
    // remembers where it went. 0 or -1.
    int enter(const std::string& path);
    // Notes that the process is now in `abs_path`.
    void remember(std::string_view abs_path);

    // Turns one of the shell's own path arguments into a native path: "X:" is the drive's
    // remembered directory, "X:rest" is relative to it, "X:\rest" and "X:/rest" start at the
    // drive's root, a leading backslash is the current drive's root, and every backslash is a
    // separator. A letter outside the map is no drive, so "q:x" stays a plain name. None when
    // the path needs a drive that does not exist (a leading backslash outside every drive).
    std::optional<std::string> resolve(std::string_view path) const;

private:
    std::vector<Drive> map_;
    std::map<char, std::string> last_dir_;  // per drive letter: where the user last was
};
