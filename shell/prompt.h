// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>
#include <string_view>

#include "editor/line_editor.h"

// Prints the prompt; returns where it left the cursor, for the editor.
PromptPlace print_prompt();
std::string get_prompt();   // expanded prompt; $i draws the help line as a side effect
std::string expand_prompt(std::string_view tmpl);   // the same for a template of the caller's
int prompt_column(std::string_view shown, int cols);  // cursor column after an expanded prompt
