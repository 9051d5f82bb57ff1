// The session: everything that lives from start-up to "exit", in one object the main loop owns
// and hands by reference to the dispatcher and every built-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/drives.h"
#include "editor/history.h"
#include "editor/history_file.h"
#include "interp/context.h"
#include "interp/jobs.h"
#include "interp/options.h"
#include "terminal/keyboard.h"
#include "terminal/term_widths.h"
#include "terminal/title.h"
#include "terminal/window.h"

struct Alias {
    std::string name;
    std::string text;
};

// A data file's extension bound to the command that opens it.
struct Association {
    std::string extension;  // without the dot, lower case
    std::string command;    // as typed
};

// The library paths searched before and after LD_LIBRARY_PATH by the programs the shell
// starts ("set BEGINLIBPATH=..."). Kept by the shell rather than read back from the
// environment, so that a shell started by this one does not prepend them a second time.
struct LibraryPaths {
    std::string begin;
    std::string end;
};

// The title the shell shows while no program runs.
struct TitleState {
    std::string text;          // at most kTitleMax characters
    bool set_by_user = false;  // given with "title": start-up then sets none of its own
};

// Where the shell hands a command line it does not handle itself. The real one starts the
// command processor; tests put a recording one in its place.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Runs the line through the command processor and waits: its status, -1 if it cannot start.
    // Programs see `paths` around the inherited LD_LIBRARY_PATH.
    virtual int run(std::string_view line, const LibraryPaths& paths) = 0;
    // The same with job control: the program gets a process group of its own and the terminal,
    // and stopping it makes it one of `jobs`, listed as `shown` (the line as the user wrote it).
    // A launcher without job control runs the line.
    virtual int run_job(std::string_view line, const LibraryPaths& paths, Jobs&, std::string_view /*shown*/) {
        return run(line, paths);
    }
    // Starts the line as a background job of the session, listed as `shown`: a process group
    // of its own, the terminal's output but not its input. Its process id, or -1. A launcher
    // without job control starts it detached.
    virtual long start_job(std::string_view line, const LibraryPaths& paths, Jobs&,
                           std::string_view /*shown*/) {
        return start_detached(line, paths);
    }
    // Starts the line in a session of its own: its process id, or -1.
    virtual long start_detached(std::string_view line, const LibraryPaths& paths) = 0;
};

// The launcher that runs programs (the command processor, a new session for a detached one).
Launcher& system_launcher();

struct Shell;
using Dispatcher = Outcome (*)(Shell&, const DispatchContext&, std::string);

struct Shell {
    explicit Shell(Launcher& launch = system_launcher());

    // A line the shell produced itself (an expansion, a recalled line, a settings file's).
    Outcome dispatch(const DispatchContext& context, std::string line) {
        return dispatcher(*this, context, std::move(line));
    }

    Options options;
    History history;
    // Where the lines the history records are saved; none in a session that keeps them only
    // in memory (a -c run, saving turned off, a test).
    std::optional<HistoryFile> history_file;
    std::vector<Alias> aliases;             // in definition order
    std::vector<Association> associations;  // in definition order
    Drives drives;                          // the map and each drive's directory
    // The current and previous directory as recorded by the main loop (none before recording).
    std::optional<std::string> cwd;
    std::optional<std::string> pcwd;
    bool said_cwd_gone = false;  // the prompt has said that the current directory is gone
    Jobs jobs;                   // stopped and background programs, with job control
    int last_status = 0;         // of the last line dispatched: the end of -c, a list's && and ||
    int program_status = 0;      // of the last program run: "$r" of the prompt
    LibraryPaths library_paths;
    TitleState title;
    // The keyboard and what it has read ahead; whatever reads keys or asks the terminal uses it.
    Keyboard keyboard;
    TerminalTitle terminal_title;  // the terminal's own title, kept to give back at the end
    // The widths the terminal draws, measured as the session goes; the table's until then.
    TerminalWidths widths;
    AlternateScreen alternate_screen;  // whether the terminal has one, learnt before the first window
    bool verify = false;               // Linux has no write verification; the switch is the shell's own
    Launcher* launcher;
    Dispatcher dispatcher;  // the dispatcher's own entry, unless replaced
};
