#include "interp/help.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/globals.h"
#include "base/util.h"

namespace {

constexpr std::size_t kTopicMax = 19;  // characters of a topic that are compared

struct Topic {
    const char* word;
    bool prefix;  // longer topics that begin with the word match too
    std::vector<const char*> lines;
};

const std::vector<Topic>& topics() {
    static const std::vector<Topic> table = {
        {"alias",
         false,
         {"\talias : list current aliases\n", "\talias <keyword> : display specific alias\n",
          "\talias <keyword>[ = ]<alias command> : set alias\n",
          "\tsource <filename> : read in aliases and environment settings from file\n",
          "\talias -w <filename> : write current aliases to file\n"}},
        {"clear",
         false,
         {"\tclear history : clear history commands [default]\n", "\tclear alias : clear current aliases\n"}},
        {"exit", false, {"\texit (<Alt-x>) : exit from KESTRUNE\n", "\texit <n> : exit with status n\n"}},
        {"export",
         false,
         {"\texport : list the environment\n", "\texport <name>=<value> ... : set variables, as sh does\n"}},
        {"ext",
         false,
         {"\text : list current extension definitions\n",
          "\text <extension> : display specific extension definition\n",
          "\text <extension>[ = ]<command> : set extension definition\n",
          "\text -w [<filename>] : write extension definitions to the settings file (or file)\n"}},
        {"file", true, {"\tfile name completion (<Tab>) : completes file name\n"}},
        {"history", false, {"\thistory (h) : list history commands\n"}},
        {"keys",
         false,
         {"\t<Ctrl-r> : search the history, other shells' saved lines too; type to narrow, <Enter> takes the "
          "line\n",
          "\t<Tab><Tab> : list the matches while the word is ambiguous\n",
          "\t<Ctrl-w> : delete the blank-delimited word before the cursor\n",
          "\t<Alt-Backspace> : delete the word before the cursor\n",
          "\t<Alt-d> : delete to the end of the next word\n",
          "\t<Ctrl-u> : delete to the start of the line (as <Ctrl-Home>)\n",
          "\t<Ctrl-y> : insert the text deleted last\n",
          "\t<Alt-.> : insert the last word of the newest history entry; again, the one before\n",
          "\t<Right>, <End>, <Ctrl-e>, <Ctrl-f> at the end of the line : take the suggestion shown after "
          "the cursor (KESTRUNE_SUGGEST=off turns it off)\n",
          "\t<Alt-f>, <Ctrl-Right> at the end of the line : take the suggestion's next word\n"}},
        {"kill",
         false,
         {"\tkill <pid> : kill process pid (hex or decimal)\n",
          "\tkill [-<signal>] %<job> : signal every process of a job (see jobs, fg, bg, wait)\n"}},
        {"popup", true, {"\t < Alt-h> pops up a window containing commands in history\n"}},
        {"source", true, {"\tread in a file containing environment settings and aliases\n"}},
        {"title", false, {"\ttitle <name> : set the window title name\n"}},
        {"unalias", false, {"\tunalias <keyword> : unset alias\n"}},
        {"unext", false, {"\tunext <extension> : unset extension definition\n"}},
        {"unset", false, {"\tunset <name> ... : remove variables\n"}},
        {"which", false, {"\twhich <executable> : locate pathed executable\n"}},
        {"qdx",
         false,
         {"\tqdx <directory> : quick directory changer\n", "\tqdx <drive:>    : force rescan drive\n"}},
    };
    return table;
}

// One word for /bin/sh, whatever the text holds.
std::string quoted_for_sh(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::optional<std::string> own_manual_page() {
    // The link names the program by its absolute path with no "." or ".." in it, so the
    // folder above is the name up to its last slash.
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
    const std::string program(buf, static_cast<std::size_t>(n));
    const std::size_t slash = program.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string dir = program.substr(0, slash);  // "" for a program in "/"
    const std::size_t up = dir.rfind('/');
    const std::string parent = up == std::string::npos ? std::string() : dir.substr(0, up);
    // An installed page may be compressed, as packages ship them; man reads either.
    for (const std::string& page : {dir + "/kestrune.1", parent + "/share/man/man1/kestrune.1",
                                    parent + "/share/man/man1/kestrune.1.gz"}) {
        struct stat st {};
        if (::stat(page.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return page;
    }
    return std::nullopt;
}

std::string own_manual_argument() {
    // The path is the program's own, but a directory may be named anything: one quoted word.
    if (const std::optional<std::string> page = own_manual_page()) return "-l " + quoted_for_sh(*page);
    return "kestrune";
}

void print_credits() {
    std::printf("Kestrune %s: an interactive command shell for the Linux terminal\n", kVersion);
    std::printf("\n");
    std::printf("Usage: kestrune [options ...]\n");
    std::printf("Options:\n");
    std::printf("\t-b Append invoked program object name to titlebar inside []\n");
    std::printf("\t-c <command>: execute a command and then quit\n");
    std::printf("\t-o: overwrite mode as default\n");
    std::printf("\t-q: quiet mode, no opening message\n");
    std::printf("\t-s <filename>: read file containing alias and environment settings\n");
    std::printf("\t-t: toggle file names to complete (-w option is ignored)\n");
    std::printf("\t-w: popup window for file name completion (-t option is ignored)\n");
    std::printf("\t-x <command>: execute command on startup\n");
    std::printf("\t-y: auto qdx when normal cd fails\n");
    std::printf("\nType: '?' at prompt for help\n");
}

void print_help(const CommandLine& cl) {
    const std::string topic = cl.words.size() > 1 ? cl.words[1].substr(0, kTopicMax) : std::string();
    if (topic.empty()) {
        std::printf("? <item>, where item is any of the following:\n");
        for (const char* item :
             {"alias [options...]", "clear [history | alias]", "exit (<Alt-x>)", "ext [options ...]",
              "file name completion (<Tab>)", "history (h)", "kill <pid>", "popup history window (<Alt-h>)",
              "source <filename>", "title <name>", "unalias <keyword>", "unext <extension>",
              "which <executable>", "qdx <directory>"}) {
            std::printf("\t%s\n", item);
        }
    } else {
        for (const Topic& t : topics()) {
            if (t.prefix ? istarts_with(topic, t.word) : iequals(topic, t.word)) {
                for (const char* text : t.lines) std::fputs(text, stdout);
                break;
            }
        }
    }
}
