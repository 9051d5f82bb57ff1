#include "interp/launch.h"

#include <cstdio>

#include "editor/history.h"
#include "interp/command_processor.h"
#include "shell/globals.h"

int execute(std::string_view line) { return run_command_processor(line); }
bool isPM(std::string_view) { return false; }

int launch_step(const std::string& line, const std::string&) {
    sysret = execute(line);
    add_history(line);
    std::fputs("\n", stdout);
    return sysret != 0 ? -1 : 0;
}

void run_program_named_like_dir(const std::string&, const std::string& full_path) {
    sysret = execute(full_path);
    std::fputs("\n", stdout);
}
