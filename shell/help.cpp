/*
 * The credits line goes through buffered stdout, in order with other stdio output.
 */
#include "shell/help.h"

#include <cstdio>

void print_credits() { std::printf("Kestrune %s\n", "1.9.1"); }
void print_help(const std::string&) {}
