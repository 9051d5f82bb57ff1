// A key as one value, and key bindings as tables of such values.
//
// A key is what the keyboard layer made of the bytes the terminal sent: a character (typed
// text, or a letter with Ctrl or Alt), a named key with its modifiers, or one of the events the
// keyboard reports in the same stream (a paste, a resize, the end of input). The modifiers are
// those a PC keyboard told apart: Shift is kept only where it made a different key (the
// function keys, Shift-Tab), and of Ctrl and Alt together Ctrl wins.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

enum class KeyCode : std::uint8_t {
    Char,  // `ch`: typed text, or with Ctrl or Alt a letter, digit or sign
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PgUp,
    PgDn,
    Insert,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Backspace,
    Tab,
    Enter,
    Escape,
    Paste,   // the terminal pasted text: Keyboard::take_paste has it
    Resize,  // the terminal was resized while waiting (only when asked for)
    Eof,     // end of input or hang-up: the shell must end
};

enum class Mods : std::uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };
constexpr Mods operator|(Mods a, Mods b) {
    return static_cast<Mods>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

struct Key {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;  // for KeyCode::Char only; 0 otherwise
    Mods mods = Mods::None;
    friend constexpr bool operator==(const Key&, const Key&) = default;
};

// A byte typed that is not part of any UTF-8 character travels as a Char key of its own,
// carried in the range no character can take (the low surrogates), so that it reaches the line
// as the byte it was.
inline constexpr char32_t kRawByteBase = 0xDC00;

constexpr Key named(KeyCode code, Mods mods = Mods::None) { return {code, 0, mods}; }
constexpr Key text_key(char32_t ch) { return {KeyCode::Char, ch, Mods::None}; }
constexpr Key raw_byte_key(unsigned char byte) { return {KeyCode::Char, kRawByteBase + byte, Mods::None}; }
// Ctrl with a letter (lower case) or one of @ [ \ ] ^ _, as the terminal sends it: one control byte.
constexpr Key ctrl(char c) { return {KeyCode::Char, static_cast<char32_t>(c), Mods::Ctrl}; }
// Alt with a printable ASCII character (letters in lower case): Esc and the character.
constexpr Key alt(char c) { return {KeyCode::Char, static_cast<char32_t>(c), Mods::Alt}; }

// A key that types its character into a line: a Char without modifiers, not a control one.
constexpr bool is_text(const Key& k) {
    return k.code == KeyCode::Char && k.mods == Mods::None && k.ch >= 0x20 && k.ch != 0x7f;
}
// The bytes a text key types: the character in UTF-8, or the raw byte it carries.
std::string key_text(const Key& k);

// One entry of a key table: the key, and what it does where the table applies.
template <class Action>
struct Binding {
    Key key;
    Action action;
};

// What `k` is bound to in `table`, or nothing.
template <class Action>
constexpr std::optional<Action> bound(std::span<const Binding<Action>> table, const Key& k) {
    for (const Binding<Action>& b : table)
        if (b.key == k) return b.action;
    return std::nullopt;
}
template <class Action, std::size_t N>
constexpr std::optional<Action> bound(const Binding<Action> (&table)[N], const Key& k) {
    return bound(std::span<const Binding<Action>>(table), k);
}
