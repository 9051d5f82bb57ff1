#include "interp/command_processor.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

std::string command_processor() { return "/bin/sh"; }

int run_command_processor(std::string_view line) {
    std::fflush(stdout);
    const int status = std::system(std::string(line).c_str());
    if (status == -1) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

long start_detached(std::string_view) { return -1; }
