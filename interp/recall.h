// History recall commands typed at the prompt: !!, !n, !prefix, ^old^new.
#pragma once

#include <string>

void sys_history(const std::string& line, const std::string& word);
