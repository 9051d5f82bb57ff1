// The prompt, built from PROMPT's $-codes (default "[$p]").
#pragma once

#include <string>
#include <string_view>

#include "base/drives.h"
#include "base/unicode.h"
#include "editor/line_editor.h"

// What the prompt shows of the session.
struct PromptFacts {
    std::string recorded_cwd;        // $p when the current directory has gone
    int last_status = 0;             // $r
    const Drives* drives = nullptr;  // $n (nothing without a map)
    bool program_cut_short = false;  // a program was killed or stopped since the last prompt
};

// Before a prompt: says once, on standard error, "Current directory no longer exists: PATH"
// (PATH the directory last recorded) while the current directory is gone; `said` keeps that it
// was said, until there is a current directory again.
void say_if_cwd_gone(const std::string& recorded_cwd, bool& said);

// Prints it; where it left the cursor, for the editor. `widths` as measured on the terminal
// (none: the table's).
PromptPlace print_prompt(const PromptFacts& facts, const unicode::WidthOverrides* widths = nullptr);
// The expanded prompt; $i draws the help line as a side effect.
std::string get_prompt(const PromptFacts& facts);
// The same for a template of the caller's.
std::string expand_prompt(std::string_view tmpl, const PromptFacts& facts = {});
// The cursor column after an expanded prompt.
int prompt_column(std::string_view shown, int cols, const unicode::WidthOverrides* widths = nullptr);
