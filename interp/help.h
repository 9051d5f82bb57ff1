// Start-up credits and the "?" help topics.
#pragma once

#include <string>

void print_credits();
void print_help(const std::string& line);
