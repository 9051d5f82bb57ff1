#include "interp/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/globals.h"
#include "base/user_files.h"
#include "base/util.h"
#include "interp/alias.h"

namespace {

// Longest line a settings file may hold: as much as the editor takes. A longer one is refused
// whole, since running it cut, or in pieces, would run commands nobody wrote.
constexpr std::size_t kSettingsLineMax = kTypedMax;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One line without its line end (LF, or CR LF); false at the end of the file. A line longer
// than kSettingsLineMax is read to its end and comes back empty with `too_long` set.
bool read_line(std::FILE* f, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (too_long) continue;
        line += static_cast<char>(c);
        // One more than fits may still be the CR of a CR LF.
        if (line.size() > kSettingsLineMax + 1) too_long = true;
    }
    if (!too_long && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kSettingsLineMax) too_long = true;
    if (too_long) line.clear();
    return any;
}

// The file opened for reading, or none with the reason said. Only a regular file is read: a
// FIFO or a device could keep the shell waiting for ever, so it is opened without waiting and
// refused once it is seen for what it is.
File open_settings(const std::string& path, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        std::printf("cannot find file '%s'\n", visible(path).c_str());
        // A file that is there but cannot be read: say why.
        if (err != ENOENT && err != ENOTDIR) report_system_error(path, err);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        std::printf("file '%s' is not a regular file: not read\n", visible(path).c_str());
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    File f(::fdopen(fd, "r"));
    if (!f) {
        ::close(fd);
        std::printf("cannot find file '%s'\n", visible(path).c_str());
    }
    return f;
}

bool blank(std::string_view s) { return trim(s).empty(); }

}  // namespace

namespace {

void read_settings_lines(Shell& shell, const DispatchContext& context, const std::string& path, File f,
                         const struct stat& st) {
    // A file that sources itself is refused instead of recursing until the stack runs out.
    const FileId id{st.st_dev, st.st_ino};
    if (context.reading(id)) {
        std::printf("file '%s' is already being read\n", visible(path).c_str());
        return;
    }
    const DispatchContext inner = context.nested(Origin::settings_file, id);
    const auto run = [&](const std::string& text) { return shell.dispatch(inner, text); };

    std::string line;
    bool too_long = false;
    while (read_line(f.get(), line, too_long)) {
        if (too_long) {
            err_printf("line longer than %zu characters: not run\n", kSettingsLineMax);
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        if (istarts_with(line, "-x")) {
            if (line.size() > 3 && !blank(line.substr(3))) run(line.substr(3));
            continue;
        }
        if (istarts_with(line, "Exec")) {
            if (line.size() > 5 && !blank(line.substr(5))) run(line.substr(5));
            continue;
        }
        if (blank(line)) continue;
        if (run(line).launch_failed()) {
            std::printf("Unrecognizable line in file. Reading terminated.\n'%s'\n", visible(line).c_str());
            break;
        }
    }
}

}  // namespace

void read_settings_file(Shell& shell, const DispatchContext& context, const std::string& path) {
    struct stat st {};
    File f = open_settings(path, st);
    if (f) read_settings_lines(shell, context, path, std::move(f), st);
}

void read_startup_settings(Shell& shell, const DispatchContext& context, const std::string& path) {
    // Its lines run unseen, as the user, perhaps root: only a file that no one else could have
    // written or put there is read, and it is read from the descriptor that was checked.
    std::string why;
    const int fd = open_trusted_file(path, why);
    if (fd < 0) {
        const int err = errno;
        if (!why.empty()) {
            err_printf("kestrune: settings file '%s' %s: not read\n", visible(path).c_str(), why.c_str());
        } else if (err != ENOENT && err != ENOTDIR) {
            // A missing file is the usual case and says nothing; one that cannot be opened does.
            report_system_error(path, err);
        }
        return;
    }
    struct stat st {};
    File f(::fdopen(fd, "r"));
    if (!f) {
        ::close(fd);
        return;
    }
    if (::fstat(fd, &st) != 0) return;
    read_settings_lines(shell, context, path, std::move(f), st);
}

namespace {

std::string alias_lines(const std::vector<Alias>& aliases) {
    std::string content;
    for (const Alias& a : aliases) {
        const std::string text = alias_text_for_file(a.text);
        std::string entry = "alias " + a.name + " = " + text;
        // The spaced form is the file's usual one; a definition near the line limit is written
        // without the blanks around "=" so that it still reads back.
        if (entry.size() > kSettingsLineMax) entry = "alias " + a.name + "=" + text;
        content += entry + "\n";
    }
    return content;
}

// A line that defines an alias when the file is read ("alias ll = ls -l"), as opposed to
// one that lists them, shows one or writes them.
bool defines_alias(std::string_view line) {
    const std::string text = left_just(line);
    if (!istarts_with(text, "alias") || (text.size() > 5 && !is_ws(static_cast<unsigned char>(text[5]))))
        return false;
    const Alias def = parse_alias_definition(left_just(std::string_view(text).substr(5)));
    return !def.text.empty() && !iequals(def.name, "-w");
}

// "ext md = glow -p", written as the association command reads it back.
std::string association_lines(const std::vector<Association>& associations) {
    std::string content;
    for (const Association& a : associations) {
        const std::string text = alias_text_for_file(a.command);
        std::string entry = "ext " + a.extension + " = " + text;
        if (entry.size() > kSettingsLineMax) entry = "ext " + a.extension + "=" + text;
        content += entry + "\n";
    }
    return content;
}

// A line that defines an association when the file is read ("ext md = glow"), as opposed to
// one that lists them, shows one or writes them.
bool defines_association(std::string_view line) {
    const std::string text = left_just(line);
    if (!istarts_with(text, "ext") || text.size() < 4 || !is_ws(static_cast<unsigned char>(text[3])))
        return false;
    const std::string rest = left_just(std::string_view(text).substr(3));
    std::size_t i = 0;
    while (i < rest.size() && !is_ws(static_cast<unsigned char>(rest[i])) && rest[i] != '=') ++i;
    if (i == 0 || iequals(std::string_view(rest).substr(0, i), "-w")) return false;
    std::string command = left_just(std::string_view(rest).substr(i));
    if (!command.empty() && command[0] == '=') command = left_just(std::string_view(command).substr(1));
    return !command.empty();
}

// What is written, and the words its messages use.
struct Definitions {
    const char* one;   // "alias"
    const char* many;  // "aliases"
    std::size_t count;
    std::string lines;                       // one definition per line
    bool (*defines)(std::string_view line);  // a line of the old file that these replace
};

// Waits at most this long for another shell writing the same folder's settings.
constexpr int kSettingsLockWaitMs = 2000;

// Another shell's write of a file in the same folder: held for the read, the merge and the
// rename, so that neither write loses the other's lines. A folder that cannot be read goes
// unlocked, as a file system without locks does.
class FolderLock {
public:
    explicit FolderLock(int dir_fd) : fd_(::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (!fd_.ok()) return;
        constexpr int kStepMs = 2;
        for (int waited = 0; ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0 && waited < kSettingsLockWaitMs;
             waited += kStepMs) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            const timespec step{0, kStepMs * 1000000L};
            ::nanosleep(&step, nullptr);
        }
    }

private:
    Fd fd_;
};

// The old file's text, read relative to its folder; "" when there is none. False, errno set,
// when a file is there that cannot be read (it is left alone rather than replaced by the
// definitions only). Through a link, as the user's own file may be one.
bool read_old(int dir_fd, const std::string& name, std::string& old) {
    old.clear();
    const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    File f(::fdopen(fd, "r"));
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) old.append(buf, n);
    if (std::ferror(f.get())) {
        errno = EIO;
        return false;
    }
    return true;
}

// The name belongs to someone but the user and root (the name itself, or a link's file): its
// lines would run when root reads the file back, so it is not written.
bool foreign_file(int dir_fd, const std::string& name) {
    const uid_t me = ::geteuid();
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (st.st_uid != me && st.st_uid != 0) return true;
    return S_ISLNK(st.st_mode) && ::fstatat(dir_fd, name.c_str(), &st, 0) == 0 && st.st_uid != me &&
           st.st_uid != 0;
}

// The definitions written into the file at `path`, through its folder opened once: the whole
// file, or (keep_other_lines) in place of the old file's first definition of their kind, its
// other definitions of that kind dropped and every other line kept where it was.
bool write_definitions(const Definitions& d, const std::string& path, bool keep_other_lines,
                       bool make_folders) {
    const auto fail = [&](int err) {
        std::printf("error writing %s to file '%s'\n", d.many, visible(path).c_str());
        report_system_error(path, err);
        return false;
    };
    const auto [folder, name] = split_path(path);
    Fd dir;
    if (make_folders) {
        // The start-up file is read only through folders of the user's or root's that no one
        // else may write: written anywhere else, it would not be read back, and its old lines
        // kept in it may be anyone's.
        std::string why;
        dir.reset(open_trusted_folder(folder, why));
        if (!dir.ok() && why.empty() && errno == ENOENT) {
            if (!make_parent_folders(path)) return fail(errno);
            dir.reset(open_trusted_folder(folder, why));
        }
        if (!why.empty()) {
            std::printf("error writing %s to file '%s'\n", d.many, visible(path).c_str());
            err_printf("kestrune: %s: %s: not written\n", visible(path).c_str(), why.c_str());
            return false;
        }
    } else {
        dir = open_folder(folder);
    }
    if (!dir.ok()) return fail(errno);
    const FolderLock lock(dir.get());
    if (foreign_file(dir.get(), name)) {
        std::printf("error writing %s to file '%s'\n", d.many, visible(path).c_str());
        err_printf("kestrune: %s: belongs to another user: not written\n", visible(path).c_str());
        return false;
    }
    std::string content = d.lines;
    if (keep_other_lines) {
        std::string old;
        if (!read_old(dir.get(), name, old)) return fail(errno);
        content.clear();
        bool placed = false;
        std::size_t at = 0;
        while (at < old.size()) {
            std::size_t end = old.find('\n', at);
            end = end == std::string::npos ? old.size() : end + 1;
            const std::string_view line = std::string_view(old).substr(at, end - at);
            if (!d.defines(line)) {
                content.append(line);
                if (line.back() != '\n') content += '\n';
            } else if (!placed) {
                content += d.lines;
                placed = true;
            }
            at = end;
        }
        if (!placed) content += d.lines;
    }
    // Never a truncated file or a followed link, no success reported for a failed write, and
    // never a file anyone may change.
    if (!replace_file_at(dir.get(), name, content, Ownership::Writer, S_IWOTH)) return fail(errno);
    std::printf("%zu %s written to file '%s'.\n", d.count, d.count == 1 ? d.one : d.many,
                visible(path).c_str());
    return true;
}

Definitions alias_definitions(const std::vector<Alias>& aliases) {
    return {"alias", "aliases", aliases.size(), alias_lines(aliases), defines_alias};
}

}  // namespace

bool write_alias_file(const std::vector<Alias>& aliases, const std::string& path) {
    return write_definitions(alias_definitions(aliases), path, false, false);
}

bool write_aliases_to_settings(const std::vector<Alias>& aliases, const std::string& path) {
    return write_definitions(alias_definitions(aliases), path, true, true);
}

bool write_associations(const std::vector<Association>& associations, const std::string& path,
                        bool startup_file) {
    const Definitions d{"extension", "extensions", associations.size(), association_lines(associations),
                        defines_association};
    return write_definitions(d, path, true, startup_file);
}
