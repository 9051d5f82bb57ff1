// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>
#include <string_view>

#include "editor/line_editor.h"

void print_prompt();
std::string get_prompt();   // expanded prompt; $i draws the help line as a side effect
std::string expand_prompt(std::string_view tmpl);   // the same for a template of the caller's
int prompt_column(std::string_view shown, int cols);  // cursor column after an expanded prompt
int prompt_end_column();    // column the cursor stands in after the last print_prompt
const std::string& prompt_last_row();  // the last print_prompt's text after its last line break
PromptPlace prompt_place();  // where the last print_prompt left the cursor, for the editor
