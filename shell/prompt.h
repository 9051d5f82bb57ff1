// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>
#include <string_view>

#include "editor/line_editor.h"

// What the prompt shows of the session.
struct PromptFacts {
    std::string recorded_cwd;   // $p when the current directory has gone
    int last_status = 0;        // $r
};

void print_prompt(const PromptFacts& facts);
// The expanded prompt; $i draws the help line as a side effect.
std::string get_prompt(const PromptFacts& facts);
// The same for a template of the caller's.
std::string expand_prompt(std::string_view tmpl, const PromptFacts& facts = {});
int prompt_column(std::string_view shown, int cols);  // cursor column after an expanded prompt
int prompt_end_column();    // column the cursor stands in after the last print_prompt
const std::string& prompt_last_row();  // the last print_prompt's text after its last line break
PromptPlace prompt_place();  // where the last print_prompt left the cursor, for the editor
