#include "shell/kestrune.h"

#include <cstdio>
#include <cstdlib>

#include "editor/line_editor.h"
#include "interp/alias.h"
#include "interp/dispatch.h"
#include "interp/ext.h"
#include "shell/globals.h"
#include "shell/help.h"
#include "shell/prompt.h"
#include "shell/terminal.h"
#include "shell/title.h"
#include "shell/util.h"

void check_env(int, char**) {}
void check_arguments(int, char**) {}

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
    terminal_restore();
    std::exit(status);
}

int kestrune_main(int argc, char** argv) {
    terminal_init();
    check_env(argc, argv);
    if (OpeningMsg) print_credits();
    std::fputs("\n", stdout);
    cwd = get_cwd();
    pcwd = cwd;
    std::string line;
    for (;;) {
        print_prompt();
        const std::string now = get_cwd();
        if (cwd && now != *cwd) {
            pcwd = cwd;
            cwd = now;
        }
        ngets(line);
        std::fputs("\n", stdout);
        line = left_just(line);
        if (iequals(line, "exit")) break;
        if (!line.empty()) nsystem(line);
    }
    exit_shell(0);
}
