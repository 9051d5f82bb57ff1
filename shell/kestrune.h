// Start-up, options and the main loop.
#pragma once

int kestrune_main(int argc, char** argv);
void check_env(int argc, char** argv);
void check_arguments(int argc, char** argv);
void cleanup();
[[noreturn]] void exit_shell(int status);   // cleanup, restore the terminal, end the process
