#include "shell/prompt.h"

#include <cstdio>

#include "shell/util.h"

std::string get_prompt() { return "[" + get_cwd() + "]"; }
void print_prompt() { std::fputs(get_prompt().c_str(), stdout); }
int prompt_end_column() { return 0; }
