#include "shell/kestrune.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/drives.h"
#include "base/globals.h"
#include "base/interrupt.h"
#include "base/user_files.h"
#include "base/util.h"
#include "complete/complete.h"
#include "editor/line_editor.h"
#include "interp/command_names.h"
#include "interp/command_word.h"
#include "interp/dispatch.h"
#include "interp/help.h"
#include "interp/settings.h"
#include "interp/tilde.h"
#include "shell/init_script.h"
#include "shell/login.h"
#include "shell/prompt.h"
#include "terminal/terminal.h"
#include "terminal/title.h"

namespace {

// POSIX mode ("+"): parsing stops at the first word that is not an option.
constexpr const char kOptions[] = "+bc:loqs:twx:y";

// The long options; getopt_long takes any unambiguous beginning of their names, as GNU
// programs do. The values above 255 are no option letter.
enum LongOption : int { kHelpOption = 256, kVersionOption, kInitOption };
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"login", no_argument, nullptr, 'l'},
    {"init", required_argument, nullptr, kInitOption},
    {nullptr, 0, nullptr, 0},
};

constexpr const char kUsage[] =
    "Usage: kestrune [OPTION]...\n"
    "An interactive command shell in front of /bin/sh.\n"
    "  -b             show the terminal's earlier title in [ ] after the shell's titles\n"
    "  -c COMMAND     run COMMAND, then end with its status\n"
    "  -l, --login    a login shell: first take the environment /bin/sh -l builds\n"
    "                 from /etc/profile and ~/.profile\n"
    "  -o             start each line in overwrite mode\n"
    "  -q             quiet: no opening message, expansions not echoed\n"
    "  -s FILE        read a settings file (then ~/.config/kestrune/settings is not read)\n"
    "  -t             complete by cycling through the matches\n"
    "  -w             complete in a popup list\n"
    "  -x COMMAND     run COMMAND at start-up, then go on\n"
    "  -y             a failed cd looks the name up in the directory database\n"
    "  --init SHELL   print a function qd for bash, zsh or fish, and exit\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "Options are read from $KESTRUNE first (split at spaces), then from the command line.\n"
    "Exit status: 0 after exit; with -c the status of the last command; 2 when the command\n"
    "line is wrong.\n";

// The status of a command line that cannot be acted on, as sh and bash give it.
constexpr int kUsageStatus = 2;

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

// The combined argument vector: the program's name, the words of KESTRUNE, the arguments.
std::vector<std::string> option_words(int argc, char** argv) {
    std::vector<std::string> words = env_words();
    std::vector<std::string> args;
    args.emplace_back(argc > 0 && argv[0] ? argv[0] : "kestrune");
    for (std::string& w : words) args.push_back(std::move(w));
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> vec;
    vec.reserve(args.size() + 1);
    for (std::string& a : args) vec.push_back(a.data());
    vec.push_back(nullptr);
    return vec;
}

// What the options ask for, found by the same parser before any of them acts.
struct OptionPlan {
    bool settings = false;  // -s: the start-up settings file is not read
    bool ends = false;      // -c: the shell ends once the options have acted
    bool login = false;     // -l or --login
    // What the command line asks for instead of a session: the first of --help, --version,
    // --init and an option without its argument that the parser meets.
    enum class Instead { session, help, version, init, missing_argument } instead = Instead::session;
    std::string init_shell;  // --init's argument
    std::string missing;     // the option that lacks its argument, as the message names it
};

OptionPlan plan_options(std::vector<std::string> args) {
    OptionPlan plan;
    if (args.size() < 2) return plan;
    std::vector<char*> vec = argv_of(args);
    optind = 0;
    opterr = 0;  // the real pass reports
    int opt;
    while ((opt = ::getopt_long(static_cast<int>(args.size()), vec.data(), kOptions, kLongOptions,
                                nullptr)) != -1) {
        switch (opt) {
        case 's': plan.settings = true; break;
        case 'c': plan.ends = true; break;
        case 'l': plan.login = true; break;
        case kHelpOption: plan.instead = OptionPlan::Instead::help; return plan;
        case kVersionOption: plan.instead = OptionPlan::Instead::version; return plan;
        case kInitOption:
            plan.instead = OptionPlan::Instead::init;
            plan.init_shell = optarg;
            return plan;
        case '?':
            // An option that takes an argument is one the parser knows; any other is unknown
            // and the real pass reports it.
            if (optopt == 'c' || optopt == 's' || optopt == 'x') {
                plan.instead = OptionPlan::Instead::missing_argument;
                plan.missing =
                    std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
                return plan;
            }
            if (optopt == kInitOption) {
                plan.instead = OptionPlan::Instead::missing_argument;
                plan.missing = "option '--init' requires an argument";
                return plan;
            }
            break;
        default: break;
        }
    }
    return plan;
}

}  // namespace

Options check_env(Shell& shell, int argc, char** argv) {
    std::vector<std::string> args = option_words(argc, argv);
    std::optional<std::string> startup_settings;
    if (!plan_options(args).settings) {
        // Checked and opened when it is read: a missing one is the usual case and says nothing.
        std::string path = default_settings_path();
        if (!path.empty()) startup_settings = std::move(path);
    }
    std::vector<char*> vec = argv_of(args);
    return check_arguments(shell, static_cast<int>(args.size()), vec.data(), startup_settings);
}

void open_history_file(Shell& shell, int argc, char** argv) {
    // A -c run is a one-off, as for sh -c, and lines piped in are a script's: the history file
    // stays out of both ways, so a script's recall cannot run a line of the user's last session
    // and its lines never mix with the ones the user typed.
    if (plan_options(option_words(argc, argv)).ends || !terminal_is_tty()) return;
    shell.history_file = HistoryFile::from_environment();
    if (shell.history_file) shell.history_file->load_into(shell.history);
}

Options check_arguments(Shell& shell, int argc, char** argv, std::optional<std::string> startup_settings) {
    Options o = shell.options;
    // The commands of -c, -x and -s see the options given before them.
    const auto run = [&](auto&& action) {
        apply_options(shell, o);
        action();
    };
    // Read as -s would read it, before the first command of -c or -x.
    const auto read_startup_settings = [&] {
        if (!startup_settings) return;
        const std::string path = std::move(*startup_settings);
        startup_settings.reset();
        run([&] { ::read_startup_settings(shell, DispatchContext(Origin::option), path); });
    };
    if (argc < 2) {
        read_startup_settings();
        return o;
    }
    optind = 0;  // a full reset of the parser, so it can run more than once
    opterr = 1;  // its diagnostics name the program from slot 0
    int opt;
    while ((opt = ::getopt_long(argc, argv, kOptions, kLongOptions, nullptr)) != -1) {
        const std::string arg = optarg ? optarg : "";
        switch (opt) {
        case 'b': o.title_bracketed = true; break;
        case 'c':
            read_startup_settings();
            // Ended here rather than by the dispatcher's ShellExit, whose unwinding costs more
            // than the rest of a start-up.
            if (is_exit_line(arg)) exit_shell(shell, 0);
            run([&] { dispatch_line(shell, DispatchContext(Origin::option), arg); });
            o.end_after_options = true;
            o.end_status = shell.last_status;
            break;
        case 'o': o.insert_mode = false; break;
        case 'q': o.show_credits = false; break;
        case 's': run([&] { read_settings_file(shell, DispatchContext(Origin::option), arg); }); break;
        case 't':
            o.cycle_completion = true;
            o.popup_completion = false;
            break;
        case 'w':
            o.popup_completion = true;
            o.cycle_completion = false;
            break;
        case 'x':
            read_startup_settings();
            if (is_exit_line(arg)) exit_shell(shell, 0);
            run([&] { dispatch_line(shell, DispatchContext(Origin::option), arg); });
            break;
        case 'y': o.auto_finder = true; break;
        case 'l': break;  // the login environment is taken before the options act
        case kHelpOption:
        case kVersionOption:
        case kInitOption:
            // Acted on before start-up when the command line holds them; here they can only
            // come from a KESTRUNE that a login profile set, and a login shell must come up.
            err_printf("%s: --%s: passed over in a login shell's KESTRUNE\n", argv[0],
                       opt == kHelpOption      ? "help"
                       : opt == kVersionOption ? "version"
                                               : "init");
            break;
        default: break;  // the parser has reported it; go on with the next option
        }
    }
    read_startup_settings();
    return o;
}

void apply_options(Shell& shell, const Options& options) {
    shell.options = options;
    shell.terminal_title.bracketed = options.title_bracketed;
}

void cleanup(Shell& shell) {
    shell.associations.clear();
    shell.aliases.clear();
    shell.cwd.reset();
    shell.pcwd.reset();
    restore_start_title(shell.terminal_title);
}

void exit_shell(Shell& shell, int status) {
    shell.jobs.hang_up_stopped();
    cleanup(shell);
    std::fflush(stdout);
    terminal_restore_at_exit();
    std::exit(status);
}

namespace {

// Directory tracking at each prompt: pcwd keeps where the shell was before the last change.
void note_directory(Shell& shell) {
    const std::string now = get_cwd();
    if (!now.empty() && (!shell.cwd || now != *shell.cwd)) {
        shell.pcwd = shell.cwd;
        shell.cwd = now;
    }
}

[[noreturn]] void run_shell(Shell& shell, int argc, char** argv, bool login) {
    // Before anything reads the environment (KESTRUNE included) or saves the terminal's modes,
    // which the profile may set with stty.
    if (login) take_login_environment();
    terminal_init();
    install_handler(SIGINT, sigint_handler);
    install_handler(SIGQUIT, sigbrk_handler);
    shell.drives.remember(get_cwd());
    open_history_file(shell, argc, argv);
    apply_options(shell, check_env(shell, argc, argv));
    if (shell.options.end_after_options) exit_shell(shell, shell.options.end_status);
    if (!shell.title.set_by_user) {
        shell.title.text = std::string("Kestrune ") + kVersion;
        if (shell.title.text.size() > kTitleMax) shell.title.text.resize(kTitleMax);
        show_title(shell.keyboard, shell.terminal_title, shell.title.text);
    }
    if (shell.options.show_credits) print_credits();
    std::fputs("\n", stdout);
    // A directory removed under the shell has no name; the last known one stands in for it.
    shell.cwd = get_cwd();
    shell.pcwd = shell.cwd;
    LineEditor editor(shell.keyboard, shell.alternate_screen, shell.options.insert_mode);
    Completer completer(shell.drives, shell.options.cycle_completion   ? CompletionMode::cycle
                                      : shell.options.popup_completion ? CompletionMode::popup
                                                                       : CompletionMode::plain);
    // Measured once, before any key is read; the line, the popups and the prompt share it.
    TerminalWidths& widths = shell.widths;
    widths.measure_common(shell.keyboard);
    completer.set_command_names([&shell] { return command_names(shell); });
    CommandWords command_words(shell, completer.programs());
    std::string line;
    shell.jobs.start();
    for (;;) {
        shell.jobs.report();
        say_if_cwd_gone(shell.cwd.value_or(""), shell.said_cwd_gone);
        const PromptPlace place = print_prompt({shell.cwd.value_or(""), shell.program_status, &shell.drives,
                                                shell.jobs.take_program_cut_short()},
                                               widths.overrides());
        note_directory(shell);
        EditorHooks hooks;
        hooks.prompt = place;
        hooks.history = &shell.history;
        hooks.expand_tilde = [](std::string_view text) { return expand_tildes(text); };
        hooks.complete = [&completer](std::string text, int cursor, bool tab_again) {
            return completer.complete_word(std::move(text), cursor, tab_again);
        };
        hooks.widths = &widths;
        if (shell.history_file)
            hooks.saved_history_entries = [&shell]() -> const std::vector<std::string>& {
                return shell.history_file->entries();
            };
        hooks.command_words = &command_words;
        hooks.reprint_prompt = [&] {
            return print_prompt({shell.cwd.value_or(""), shell.program_status, &shell.drives},
                                widths.overrides());
        };
        const LineEnd end = editor.read_command_line(line, hooks);
        // Raw mode lasts only while keys are read: a built-in's work (a directory scan, say)
        // must still see Ctrl-C as an interrupt.
        terminal_restore();
        if (end != LineEnd::line) {
            // End of input cannot be refused: nothing more will come.
            if (end == LineEnd::end_of_input || shell.jobs.jobs().empty()) break;
            std::fputs("\n", stdout);
            if (shell.jobs.may_end()) break;
            continue;
        }
        std::fputs("\n", stdout);
        // A line typed with a leading blank stays out of the history file.
        const bool unsaved = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        line = left_just(line);
        if (is_exit_line(line)) {
            if (shell.jobs.may_end()) break;
            continue;
        }
        if (line.empty()) continue;
        shell.jobs.not_ending();
        try {
            dispatch_line(shell, unsaved ? DispatchContext().unsaved() : DispatchContext(), line);
        } catch (const ShellExit&) {
            if (shell.jobs.may_end()) throw;
        }
    }
    exit_shell(shell, 0);
}

}  // namespace

int kestrune_main(int argc, char** argv) {
    // What stands in for a session is done before anything of one starts: no option acts,
    // no settings file is read and nothing reaches the terminal.
    const OptionPlan plan = plan_options(option_words(argc, argv));
    const char* program = argc > 0 && argv[0] ? argv[0] : "kestrune";
    switch (plan.instead) {
    case OptionPlan::Instead::session: break;
    case OptionPlan::Instead::help: std::fputs(kUsage, stdout); return 0;
    case OptionPlan::Instead::version: std::printf("kestrune (Kestrune) %s\n", kVersion); return 0;
    case OptionPlan::Instead::init: return print_init_script(plan.init_shell, program);
    case OptionPlan::Instead::missing_argument:
        // A script whose command lost its argument must not end up at a prompt.
        err_printf("%s: %s\nTry 'kestrune --help' for more information.\n", program, plan.missing.c_str());
        return kUsageStatus;
    }
    // As for sh: a name beginning with "-" (how login and sshd start a user's shell) or -l.
    const bool login = program[0] == '-' || plan.login;
    Shell shell;
    try {
        run_shell(shell, argc, argv, login);
    } catch (const ShellExit& e) {
        exit_shell(shell, e.status);
    }
}
