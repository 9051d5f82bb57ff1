// The history file: every line the session's history records is appended to it as it is
// recorded, so that the next shell starts with the last session's lines. Shells running side
// by side share the file; each entry is written, with its line end, under a lock that one
// writer holds at a time, and the file is cut back to its newest entries, under the same lock,
// once it has grown too long.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "base/fd.h"
#include "editor/history.h"

inline constexpr std::size_t kHistoryFileKeep = 10000;        // entries a trim keeps
inline constexpr std::size_t kHistoryFileKeepMax = 10000000;  // the most KESTRUNE_HISTSIZE may ask
inline constexpr int kHistoryLockWaitMs = 2000;               // then the shell goes on without it

class HistoryFile {
public:
    // The file the environment names: KESTRUNE_HISTFILE (an empty value turns saving off),
    // else $XDG_STATE_HOME/kestrune/history, else ~/.local/state/kestrune/history; its size
    // from KESTRUNE_HISTSIZE. None when saving is off or no folder is known.
    static std::optional<HistoryFile> from_environment();

    // `keep` entries stay after a trim, which comes once the file holds a fifth more.
    explicit HistoryFile(std::string path, std::size_t keep = kHistoryFileKeep);

    const std::string& path() const { return path_; }

    // Fills the history with the file's newest entries, read from the end of the file. A
    // missing file gives nothing; a link, another user's file, one that someone else may
    // write, anything but a regular file, or a file in a folder that is another user's or
    // that someone else may write (any folder on the way from "/") is refused with a message,
    // and then nothing is written to it either.
    void load_into(History& history);

    // Every entry the file holds, oldest first, with the same checks as load_into; for the
    // history search, so it sees what other shells saved since this one started. Lines that
    // could not be entries are passed over without being held, however long they are; so is
    // what follows the last line end (a line cut short). Kept from call to call: only what
    // was appended since the last call is read, unless a trim replaced the file.
    const std::vector<std::string>& entries();

    // Appends one entry, creating the file (0600) and its folders (0700) as needed. An entry
    // that could not be read back as the same line (empty, longer than a history row, holding
    // a line end or a NUL, or ending in a CR) is skipped. An entry that cannot be written whole
    // is taken back; the first failure is reported.
    void append(std::string_view line);

private:
    Fd open_dir();       // the file's folder checked for use; refused when it is not fit
    int open_to_read();  // the file checked for use, or -1
    // Both with the file open at `fd` in the folder open at `dir`.
    void write_entry(int dir, int fd, std::string_view entry, bool locked);
    void trim(int dir, int fd);
    void report(std::string_view what, int err);
    void refuse(std::string_view why);

    std::string path_;
    std::string folder_;  // the folder path_ names, and the file's name in it
    std::string name_;
    std::size_t keep_;
    bool off_ = false;       // refused: neither read nor written any more
    bool reported_ = false;  // a failure has been reported
    // What this shell last knew of the file, so that an append need not count its lines
    // again: its line ends in the first known_size_ bytes.
    dev_t known_device_ = 0;
    ino_t known_inode_ = 0;
    off_t known_size_ = -1;
    long long known_lines_ = -1;
    // The entries read for the search: those of the file at saved_inode_ up to saved_end_.
    std::vector<std::string> saved_;
    dev_t saved_device_ = 0;
    ino_t saved_inode_ = 0;
    off_t saved_end_ = 0;
};
