// Text and path routines used wherever a command line is normalised, split or tested.
// Strings are 8-bit; whitespace is exactly space, tab, LF, VT, FF and CR.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Drives;

bool is_ws(unsigned char c);
// Case-insensitive comparison: A-Z fold onto a-z, then bytes compare unsigned. <0, 0, >0.
int fold_compare(std::string_view a, std::string_view b);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
std::string to_lower_ascii(std::string_view s);

std::string left_just(std::string_view s);   // leading whitespace removed
std::string right_trim(std::string_view s);  // trailing whitespace removed
std::string trim(std::string_view s);        // both
void rid_quotes(std::string& s);             // every double quote removed, in place
// A word as the shell's own commands read a path: double quotes removed as rid_quotes does,
// and the text between a pair of single quotes taken as it stands, the pair removed, so that
// a name quoted for /bin/sh ('a;b', 'it'"'"'s') names the same file here. A single quote with
// no partner after it is an ordinary character. A backslash is never an escape: it separates.
std::string unquote_path(std::string_view text);
int odd_quote(std::string_view s);       // 1 when the count of double quotes is odd
int ridspace_count(std::string_view s);  // characters other than the space (32)
// The text as one word for /bin/sh: as it stands when nothing in it means anything to sh, else
// in single quotes (a found path, a home directory put in for "~"), so that sh neither splits
// nor expands it.
std::string sh_word(std::string_view text);
// First word (or text inside a leading pair of quotes); empty when the token is not written.
std::string get_first_token(std::string_view line);
// The words of a text, leading whitespace skipped, split at runs of the space character (32)
// only: a tab inside the text separates nothing.
std::vector<std::string> space_words(std::string_view text);
// Last space-delimited word; a trailing quoted text keeps both quotes.
std::string get_last_token(std::string_view line);

std::string get_cwd();  // absolute current directory ("" if it is gone)
// 0 on success, -1 on failure; drive-aware, and the drive remembers where the process went.
// The shell's own changes of directory go through enter_directory (interp/change_dir.h).
int changedir(Drives& drives, std::string_view path);
int names_directory(const Drives& drives, std::string_view name);  // 1 when taken for a directory
// Who a file rewritten by replace_file belongs to. Writer: the caller, its mode kept only from
// a file of the caller's own. WriterAlone: the same, readable by the caller alone. KeepOld: as
// Writer, but root keeps the owner and group of another user's file it replaces.
enum class Ownership { Writer, WriterAlone, KeepOld };
// Puts `content` in the file at `path` whole or not at all: written to a new file beside it,
// flushed to disk and renamed over it; set-id and sticky bits are never set. A link at the
// name is replaced, never followed. The caller's temporary files of the same name left by a
// killed write are removed once stale. False with errno set (the old file as it was, nothing
// left behind) on any failure.
bool replace_file(const std::string& path, std::string_view content, Ownership ownership = Ownership::Writer);
// The same with the content written by `fill` to the new file's descriptor, so that a large
// file is rewritten without being held whole; `fill` returns false with errno set to give up.
bool replace_file_by(const std::string& path, const std::function<bool(int fd)>& fill,
                     Ownership ownership = Ownership::Writer);
// The same for the file `name` (one name, no "/") in the folder open at `dir_fd` (see
// open_folder in base/fd.h): every step (the mode and owner of the old file, the new file, the
// rename) is relative to that descriptor, so the folder is resolved by name only once, by the
// caller. The new file has no name while it is written (O_TMPFILE, where the file system has
// it); it is linked in under a temporary name only to be renamed over the old one. A temporary
// name holds the writer's process id, so that the next writer removes one whose writer no
// longer runs at once. `withheld`: permission bits the new file never gets (say S_IWGRP |
// S_IWOTH for a file that is read only when no one else may write it). `durable` false skips
// flushing the new file to disk before the rename: only for a file whose reader checks it and
// passes it over when a crash left it short or garbled.
bool replace_file_at(int dir_fd, const std::string& name, std::string_view content,
                     Ownership ownership = Ownership::Writer, mode_t withheld = 0);
bool replace_file_at_by(int dir_fd, const std::string& name, const std::function<bool(int fd)>& fill,
                        Ownership ownership = Ownership::Writer, mode_t withheld = 0, bool durable = true);
void strsort(std::vector<std::string>& items);  // stable, ascending by unicode::fold_compare

// The text as it may be shown on a terminal: control characters as ^X (DEL as ^?), C1
// controls and bytes that are not UTF-8 as U+FFFD, so a name chosen by someone else can never
// send a control sequence. Printable UTF-8 is kept as it is.
std::string visible(std::string_view text);
// Text for standard output: visible() when that is a terminal; into a pipe or a file the exact
// bytes, which a script may need (a listing saved and read back).
std::string for_stdout(std::string_view text);

// Writes to standard error after flushing standard output, so the two streams stay in order.
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The home directory folded back into "~" (after a completion expanded it): every occurrence
// of `home`, letters folded, left to right, without overlaps. The text as it is for an empty
// home.
std::string fold_home(std::string_view text, std::string_view home);
// "kestrune: WHAT: the system's reason for errno `err`" on standard error.
void report_system_error(std::string_view what, int err);
// The whole content of a small file, read to its end (files under /proc report no size);
// nullopt when it cannot be opened or read.
std::optional<std::string> read_small_file(const char* path);
