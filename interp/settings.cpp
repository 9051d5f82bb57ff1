#include "interp/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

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

bool write_aliases(const std::vector<Alias>& aliases, const std::string& path, const std::string& content) {
    // Never a truncated file or a followed link, and no success reported for a failed write;
    // another user's file that root rewrites stays that user's.
    const bool ok = replace_file(path, content, Ownership::KeepOld);
    if (!ok) {
        const int err = errno;
        std::printf("error writing aliases to file '%s'\n", visible(path).c_str());
        report_system_error(path, err);
        return false;
    }
    const std::size_t count = aliases.size();
    std::printf("%zu %s written to file '%s'.\n", count, count == 1 ? "alias" : "aliases",
                visible(path).c_str());
    return true;
}

}  // namespace

bool write_alias_file(const std::vector<Alias>& aliases, const std::string& path) {
    return write_aliases(aliases, path, alias_lines(aliases));
}

bool write_aliases_to_settings(const std::vector<Alias>& aliases, const std::string& path) {
    // The old lines are read through a link (the user's own file may be one); the new file
    // replaces the name, as for any alias file. A file that is there but cannot be read is
    // left alone rather than replaced by the aliases only.
    std::string old;
    int err = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        File f(::fdopen(fd, "r"));
        if (!f) {
            err = errno;
            ::close(fd);
        } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            err = EINVAL;
        } else {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) old.append(buf, n);
            if (std::ferror(f.get())) err = EIO;
        }
    } else if (errno != ENOENT || !make_parent_folders(path)) {
        err = errno;
    }
    if (err != 0) {
        std::printf("error writing aliases to file '%s'\n", visible(path).c_str());
        report_system_error(path, err);
        return false;
    }
    // Every other line stays where it was: the file may set variables and associations too.
    std::string content;
    bool placed = false;
    std::size_t at = 0;
    while (at < old.size()) {
        std::size_t end = old.find('\n', at);
        end = end == std::string::npos ? old.size() : end + 1;
        const std::string_view line = std::string_view(old).substr(at, end - at);
        if (!defines_alias(line)) {
            content.append(line);
            if (line.back() != '\n') content += '\n';
        } else if (!placed) {
            content += alias_lines(aliases);
            placed = true;
        }
        at = end;
    }
    if (!placed) content += alias_lines(aliases);
    return write_aliases(aliases, path, content);
}
