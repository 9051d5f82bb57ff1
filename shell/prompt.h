// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"
#include "editor/line_editor.h"

// Widths as measured on the terminal (none: the table's) for where the prompt leaves the cursor.
void print_prompt(const unicode::WidthOverrides* widths = nullptr);
std::string get_prompt();   // expanded prompt; $i draws the help line as a side effect
std::string expand_prompt(std::string_view tmpl);   // the same for a template of the caller's
// cursor column after an expanded prompt
int prompt_column(std::string_view shown, int cols, const unicode::WidthOverrides* widths = nullptr);
int prompt_end_column();    // column the cursor stands in after the last print_prompt
const std::string& prompt_last_row();  // the last print_prompt's text after its last line break
// where the last print_prompt left the cursor, for the editor
PromptPlace prompt_place(const unicode::WidthOverrides* widths = nullptr);
