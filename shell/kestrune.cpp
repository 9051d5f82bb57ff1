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
#include "interp/command_names.h"
#include "interp/dispatch.h"
#include "interp/ext.h"
#include "interp/tilde.h"
#include "base/drives.h"
#include "base/globals.h"
#include "base/interrupt.h"
#include "interp/help.h"
#include "shell/prompt.h"
#include "interp/settings.h"
#include "terminal/terminal.h"
#include "terminal/title.h"
#include "base/util.h"

namespace {

// POSIX mode ("+"): parsing stops at the first word that is not an option.
constexpr const char kOptions[] = "+bc:oqs:twx:y";

void sigint_handler(int) { note_interrupt(); }
void sigbrk_handler(int) { note_interrupt(); }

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

void check_env(int argc, char** argv, InterfaceOptions& ui) {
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
    check_arguments(static_cast<int>(args.size()), vec.data(), ui);
}

void check_arguments(int argc, char** argv, InterfaceOptions& ui) {
    bool end_after = false;
    optind = 0;   // a full reset of the parser, so it can run more than once
    opterr = 1;   // its diagnostics name the program from slot 0
    int opt;
    while ((opt = ::getopt(argc, argv, kOptions)) != -1) {
        switch (opt) {
        case 'b': titlebar = true; break;
        case 'c':
            nsystem(optarg);
            end_after = true;
            break;
        case 'o': ui.insert_by_default = false; break;
        case 'q': OpeningMsg = false; break;
        case 's': read_settings_file(optarg); break;
        case 't': ui.completion = CompletionMode::cycle; break;
        case 'w': ui.completion = CompletionMode::popup; break;
        case 'x': nsystem(optarg); break;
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
    setTitle("EXIT");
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
    InterfaceOptions ui;
    check_env(argc, argv, ui);
    if (!titleset) {
        Title = std::string("Kestrune ") + kVersion;
        if (Title.size() > kTitleMax) Title.resize(kTitleMax);
        setTitle(Title);
    }
    if (OpeningMsg) print_credits();
    std::fputs("\n", stdout);
    // A directory removed under the shell has no name; the last known one stands in for it.
    cwd = get_cwd();
    pcwd = cwd;
    LineEditor editor(ui.insert_by_default);
    Completer completer(ui.completion);
    completer.set_command_names(command_names);
    std::string line;
    for (;;) {
        const PromptPlace place = print_prompt();
        const std::string now = get_cwd();
        if (!now.empty() && (!cwd || now != *cwd)) {
            pcwd = cwd;
            cwd = now;
        }
        EditorHooks hooks;
        hooks.prompt = place;
        hooks.expand_tilde = twiddle_sub;
        hooks.complete = [&completer](std::string text, int cursor, bool home_folded, bool tab_again) {
            return completer.complete_word(std::move(text), cursor, home_folded, tab_again);
        };
        hooks.reprint_prompt = print_prompt;
        if (editor.read_command_line(line, hooks) != LineEnd::line) break;
        // Raw mode lasts only while keys are read: a built-in's work (a directory scan, say)
        // must still see Ctrl-C as an interrupt.
        terminal_restore();
        std::fputs("\n", stdout);
        line = left_just(line);
        if (iequals(line, "exit")) break;
        if (!line.empty()) nsystem(line);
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
