#include "interp/help.h"

#include <unistd.h>

#include <cstdio>

#include "base/fd.h"
#include "base/globals.h"
#include "base/user_files.h"
#include "base/util.h"
#include "interp/builtins/table.h"

namespace {

constexpr std::size_t kTopicMax = 19;  // characters of a topic that are compared

// One word for /bin/sh, whatever the text holds.
std::string quoted_for_sh(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
            // added and a new quote opened: it's becomes 'it'\''s'.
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
    // Found without being named, it counts only as a file the shell reads unasked does: a page
    // another user put beside a program in a folder anyone may write is never handed to man.
    for (const std::string& page : {dir + "/kestrune.1", parent + "/share/man/man1/kestrune.1",
                                    parent + "/share/man/man1/kestrune.1.gz"}) {
        std::string why;
        if (const Fd fd(open_trusted_file(page, why)); fd.ok()) return page;
    }
    return std::nullopt;
}

// The result is text for a sh command line, not a single argument: sh has to split off -l and
// remove the quotes.
std::string own_manual_argument() {
    // The path is the program's own, but a directory may be named anything: one quoted word.
    if (const std::optional<std::string> page = own_manual_page()) return "-l " + quoted_for_sh(*page);
    return "kestrune";
}

// The options are literal text, so a changed option has to be edited here by hand.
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
        for (const CommandWord& w : command_words()) {
            if (w.help.item != nullptr) std::printf("\t%s\n", w.help.item);
        }
        return;
    }
    for (const CommandWord& w : command_words()) {
        const HelpTopic& t = w.help;
        if (t.lines.empty()) continue;
        if (t.match == TopicMatch::prefix ? istarts_with(topic, w.name) : iequals(topic, w.name)) {
            for (const char* text : t.lines) std::fputs(text, stdout);
            return;
        }
    }
}
