/*
 * Looks keys up in one constant table and applies the edits it names. The line editor's dispatch
 * calls editor_action first to carry out the command, and calls apply_key only if that command has
 * not already returned. apply_key then looks the key up again and runs the edit alone, so a
 * command in the same row takes effect only through dispatch.
 */
#include "editor/key_bindings.h"

#include "terminal/key.h"

namespace {

using C = EditorCommand;

// A row may hold both halves: on an empty line Ctrl-D ends the shell before its edit is reached,
// while on "ab" delete_here runs.
constexpr Binding<KeyAction> kEditorKeys[] = {
    {ctrl('a'), {edits::start_of_line}},
    {ctrl('b'), {edits::left}},
    {ctrl('c'), {nullptr, C::cancel_line}},
    {ctrl('d'), {edits::delete_here, C::end_if_empty}},
    {ctrl('e'), {edits::end_or_take}},
    {ctrl('f'), {edits::right_or_take}},
    {named(KeyCode::Backspace), {edits::delete_left}},
    {named(KeyCode::Tab), {nullptr, C::complete}},
    {ctrl('k'), {edits::delete_to_end}},
    {ctrl('l'), {nullptr, C::clear_screen}},
    {ctrl('n'), {edits::history_next}},
    {ctrl('p'), {edits::history_previous}},
    {named(KeyCode::Escape), {edits::clear_line, C::drop_queue}},
    {alt('f'), {edits::word_right_or_take}},
    {named(KeyCode::Right, Mods::Ctrl), {edits::word_right_or_take}},
    {alt('b'), {edits::word_left}},
    {named(KeyCode::Left, Mods::Ctrl), {edits::word_left}},
    {alt('h'), {nullptr, C::history_popup}},
    {alt('x'), {nullptr, C::end_shell}},
    {named(KeyCode::F1), {edits::history_prefix_back}},
    {named(KeyCode::Home), {edits::start_of_line}},
    {named(KeyCode::End), {edits::end_or_take}},
    {named(KeyCode::Up), {edits::history_previous}},
    {named(KeyCode::Down), {edits::history_next}},
    {named(KeyCode::Left), {edits::left}},
    {named(KeyCode::Right), {edits::right_or_take}},
    {named(KeyCode::Insert), {edits::toggle_insert}},
    {named(KeyCode::Delete), {edits::delete_here}},
    {named(KeyCode::End, Mods::Ctrl), {edits::delete_to_end}},
    {named(KeyCode::Home, Mods::Ctrl), {edits::delete_to_start}},
    {ctrl('r'), {nullptr, C::search_history}},
    {ctrl('u'), {edits::delete_to_start}},
    {ctrl('w'), {edits::delete_blank_word_left}},
    {ctrl('y'), {edits::yank}},
    {named(KeyCode::Backspace, Mods::Alt), {edits::delete_word_left}},
    {alt('d'), {edits::delete_word_right}},
    {alt('.'), {edits::insert_last_word}},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the whole run.
std::span<const Binding<KeyAction>> editor_bindings() { return kEditorKeys; }

std::optional<KeyAction> editor_action(const Key& key) { return bound(kEditorKeys, key); }

LineState apply_key(LineState s, const Key& key, EditContext& c) {
    // The state carries over from key to key; without this reset, one refused key would ring the
    // bell again at the next key that edits nothing.
    s.refused = false;
    // A bound key returns here even when its edit is null, so it is never typed as text.
    if (const std::optional<KeyAction> a = editor_action(key)) return a->edit ? a->edit(std::move(s), c) : s;
    if (is_text(key)) return edits::type_text(std::move(s), key_text(key));
    return s;
}
