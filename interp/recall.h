// History recall commands typed at the prompt: !!, !n, !prefix, ^old^new.
#pragma once

#include <string>

void recall_command(const std::string& line, const std::string& word);
