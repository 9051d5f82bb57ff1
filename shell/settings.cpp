#include "shell/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "interp/alias.h"
#include "interp/dispatch.h"
#include "shell/globals.h"
#include "shell/util.h"

namespace {

// Longest line a settings file may hold: a whole command line. A longer one is refused, since
// running it in pieces would run commands nobody wrote.
constexpr std::size_t kSettingsLineMax = kLineMax;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Files being read, outermost first, so that a file that sources itself is refused instead of
// recursing until the stack runs out.
std::vector<std::pair<dev_t, ino_t>> reading;

// One line without its line end (LF, or CR LF); false at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
        // Enough to know the line is too long (a CR may still end it); the rest is not needed.
        if (line.size() > kSettingsLineMax + 1) break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool blank(std::string_view s) { return trim(s).empty(); }

}  // namespace

void read_settings_file(const std::string& path) {
    File f(std::fopen(path.c_str(), "r"));
    struct stat st {};
    if (!f || ::fstat(::fileno(f.get()), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::printf("cannot find file '%s'\n", visible(path).c_str());
        return;
    }
    for (const auto& [dev, ino] : reading) {
        if (dev == st.st_dev && ino == st.st_ino) {
            std::printf("file '%s' is already being read\n", visible(path).c_str());
            return;
        }
    }
    reading.emplace_back(st.st_dev, st.st_ino);
    FlagSaver off(toadd, false);

    std::string line;
    int number = 0;
    while (read_line(f.get(), line)) {
        ++number;
        if (line.size() > kSettingsLineMax) {
            std::printf("Line %d of file '%s' is longer than %zu characters. Reading terminated.\n",
                        number, visible(path).c_str(), kSettingsLineMax);
            break;
        }
        if (line.empty() || line[0] == '#') continue;
        if (istarts_with(line, "-x")) {
            if (line.size() > 3 && !blank(line.substr(3))) nsystem(line.substr(3));
            continue;
        }
        if (istarts_with(line, "Exec")) {
            if (line.size() > 5 && !blank(line.substr(5))) nsystem(line.substr(5));
            continue;
        }
        if (blank(line)) continue;
        if (nsystem(line) == -1) {
            std::printf("Unrecognizable line in file. Reading terminated.\n'%s'\n", visible(line).c_str());
            break;
        }
    }
    reading.pop_back();
}

bool write_alias_file(const std::string& path) {
    std::string content;
    for (const Alias& a : alias_table) {
        std::string entry = "alias " + a.name + " = " + a.text;
        // The spaced form is the file's usual one; a definition near the line limit is written
        // without the blanks around "=" so that it still reads back.
        if (entry.size() > kSettingsLineMax) entry = "alias " + a.name + "=" + a.text;
        content += entry + "\n";
    }

    // Never a truncated file or a followed link, and no success reported for a failed write.
    const bool ok = replace_file(path, content);
    if (!ok) {
        std::printf("error writing aliases to file '%s'\n", visible(path).c_str());
        return false;
    }
    const std::size_t count = alias_table.size();
    std::printf("%zu %s written to file '%s'.\n", count, count == 1 ? "alias" : "aliases",
                visible(path).c_str());
    return true;
}
