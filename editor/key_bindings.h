// The line editor's keys: one table binds each key to an edit of the line (editor/edits.h) or
// to one of the editor's own commands, which need more than the line (the terminal, a popup,
// the completion, the end of the line). Enter, a paste and a resize are the key loop's own; a
// key bound to nothing does nothing, unless it is text, which is typed.
//
// A new key is one row of the table in key_bindings.cpp; a new edit is one function in
// editor/edits.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "editor/edits.h"
#include "editor/line_state.h"
#include "terminal/key.h"

enum class EditorCommand : std::uint8_t {
    none,            // the edit alone
    drop_queue,      // the edit, and the lines a paste queued are dropped (Esc)
    end_if_empty,    // the end of the shell on an empty line, else the edit (Ctrl-D)
    cancel_line,     // "^C" after the line, and an empty line is entered (Ctrl-C)
    clear_screen,    // the screen cleared, an empty line entered (Ctrl-L)
    complete,        // the word at the cursor completed (Tab)
    history_popup,   // the history in a list window (Alt-H)
    search_history,  // the incremental search of the whole history (Ctrl-R)
    end_shell,       // the shell ends (Alt-X)
};

struct KeyAction {
    Edit edit = nullptr;  // none: the command alone
    EditorCommand command = EditorCommand::none;
};

// Every binding, in the table's order.
std::span<const Binding<KeyAction>> editor_bindings();
// What `key` is bound to, or nothing.
std::optional<KeyAction> editor_action(const Key& key);

// The line after `key` as far as edits go: the bound edit applied, or the text typed. A key
// bound to a command alone, or to nothing, leaves the line as it was. `refused` says whether
// this key was refused.
LineState apply_key(LineState s, const Key& key, EditContext& c);
