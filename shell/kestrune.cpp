#include "shell/kestrune.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "complete/complete.h"
#include "editor/line_editor.h"
#include "interp/alias.h"
#include "interp/dispatch.h"
#include "interp/ext.h"
#include "interp/tilde.h"
#include "base/drives.h"
#include "base/globals.h"
#include "interp/help.h"
#include "shell/prompt.h"
#include "interp/settings.h"
#include "terminal/terminal.h"
#include "terminal/title.h"
#include "base/util.h"

namespace {

// POSIX mode ("+"): parsing stops at the first word that is not an option.
constexpr const char kOptions[] = "+bc:oqs:twx:y";

void sigint_handler(int) { tobreak = 1; }
void sigbrk_handler(int) { tobreak = 1; }

// Handlers stay installed after they run, so every interrupt or quit only sets the flag.
void install_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

// Words of KESTRUNE: split at runs of the space character only; tabs and quotes are ordinary.
std::vector<std::string> env_words() {
    std::vector<std::string> words;
    const char* value = std::getenv("KESTRUNE");
    if (value == nullptr) return words;
    const std::string text = left_just(value);
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

}  // namespace

void check_env(int argc, char** argv) {
    std::vector<std::string> words = env_words();
    std::vector<std::string> args;
    args.emplace_back(argc > 0 && argv[0] ? argv[0] : "kestrune");
    for (std::string& w : words) args.push_back(std::move(w));
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (args.size() < 2) return;
    std::vector<char*> vec;
    vec.reserve(args.size() + 1);
    for (std::string& a : args) vec.push_back(a.data());
    vec.push_back(nullptr);
    check_arguments(static_cast<int>(args.size()), vec.data());
}

void check_arguments(int argc, char** argv) {
    bool end_after = false;
    optind = 0;   // a full reset of the parser, so it can run more than once
    opterr = 1;   // its diagnostics name the program from slot 0
    int opt;
    while ((opt = ::getopt(argc, argv, kOptions)) != -1) {
        switch (opt) {
        case 'b': titlebar = true; break;
        case 'c':
            dispatch_line(optarg);
            end_after = true;
            break;
        case 'o': InsertModeDefault = false; break;
        case 'q': OpeningMsg = false; break;
        case 's': read_settings_file(optarg); break;
        case 't':
            ToggleFilename = true;
            PopupWindow = false;
            break;
        case 'w':
            PopupWindow = true;
            ToggleFilename = false;
            break;
        case 'x': dispatch_line(optarg); break;
        case 'y': autoqdx = true; break;
        default: break;   // the parser has reported it; go on with the next option
        }
    }
    if (end_after) exit_shell(1);
}

void cleanup() {
    free_ext();
    clear_alias();
    cwd.reset();
    pcwd.reset();
    show_title("EXIT");
}

void exit_shell(int status) {
    cleanup();
    std::fflush(stdout);
    terminal_restore_at_exit();
    std::exit(status);
}

namespace {

[[noreturn]] void run_shell(int argc, char** argv) {
    terminal_init();
    install_handler(SIGINT, sigint_handler);
    install_handler(SIGQUIT, sigbrk_handler);
    remember_drive_dir(get_cwd());
    check_env(argc, argv);
    if (!titleset) {
        Title = std::string("Kestrune ") + kVersion;
        if (Title.size() > kTitleMax) Title.resize(kTitleMax);
        show_title(Title);
    }
    if (OpeningMsg) print_credits();
    std::fputs("\n", stdout);
    // A directory removed under the shell has no name; the last known one stands in for it.
    cwd = get_cwd();
    pcwd = cwd;
    std::string line;
    for (;;) {
        print_prompt();
        const std::string now = get_cwd();
        if (!now.empty() && (!cwd || now != *cwd)) {
            pcwd = cwd;
            cwd = now;
        }
        EditorHooks hooks;
        hooks.prompt = prompt_place();
        hooks.expand_tilde = expand_tildes;
        hooks.complete = getnextfname;
        if (ngets(line, hooks) != LineEnd::line) break;
        // Raw mode lasts only while keys are read: a built-in's work (a directory scan, say)
        // must still see Ctrl-C as an interrupt.
        terminal_restore();
        std::fputs("\n", stdout);
        line = left_just(line);
        if (iequals(line, "exit")) break;
        if (!line.empty()) dispatch_line(line);
    }
    exit_shell(0);
}

}  // namespace

int kestrune_main(int argc, char** argv) {
    try {
        run_shell(argc, argv);
    } catch (const ShellExit& e) {
        exit_shell(e.status);
    }
}
