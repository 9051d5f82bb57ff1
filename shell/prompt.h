// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>

void print_prompt();
std::string get_prompt();   // expanded prompt; $i draws the help line as a side effect
int prompt_end_column();    // column the cursor stands in after the last print_prompt
