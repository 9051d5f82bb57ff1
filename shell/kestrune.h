// Start-up, options and the main loop.
#pragma once

int kestrune_main(int argc, char** argv);
#include "complete/complete.h"

// The options that shape the terminal user interface: -o, -t and -w.
struct InterfaceOptions {
    bool insert_by_default = true;
    CompletionMode completion = CompletionMode::plain;
};

void check_env(int argc, char** argv, InterfaceOptions& ui);
void check_arguments(int argc, char** argv, InterfaceOptions& ui);
void cleanup();
[[noreturn]] void exit_shell(int status);   // cleanup, restore the terminal, end the process
