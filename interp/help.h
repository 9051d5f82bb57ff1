// Start-up credits and the "?" help topics.
#pragma once

#include "interp/command_line.h"

void print_credits();
void print_help(const CommandLine& cl);   // "?" and "? topic"
