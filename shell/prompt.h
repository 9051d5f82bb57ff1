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

PromptPlace print_prompt(const PromptFacts& facts);   // prints it; where it left the cursor, for the editor
// The expanded prompt; $i draws the help line as a side effect.
std::string get_prompt(const PromptFacts& facts);
// The same for a template of the caller's.
std::string expand_prompt(std::string_view tmpl, const PromptFacts& facts = {});
int prompt_column(std::string_view shown, int cols);  // cursor column after an expanded prompt
