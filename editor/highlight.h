// The colours of the line: the command words (the first word, and the first after each of
// | ; & && || and "("), quoted strings and the operators, each byte given a style for the
// render. The line is read as sh reads it: quotes and a backslash keep a word whole, and what
// stands inside $(...), ${...} and `...` belongs to its word.
//
// Whether a command word names something is the shell's to say (its built-ins, aliases and
// associations are not the editor's): the editor asks through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "editor/render.h"

// What a command word names.
enum class WordKind : std::uint8_t {
    runs,     // something the line can run or enter
    keyword,  // a word of sh's that a command follows (if, then, do, ...)
    nothing,  // nothing: the line would fail
    unknown,  // cannot be told without running something (a $variable, a pattern): not coloured
};

// `word` is the command word as typed, quotes and all; `alone`: nothing but blanks follows it
// before the next operator or the line's end (so a directory's name would enter it).
using ClassifyWord = std::function<WordKind(std::string_view word, bool alone)>;

// What the editor asks of the layer that knows the commands, while it colours lines.
class CommandWordJudge {
public:
    virtual ~CommandWordJudge() = default;
    // A line is about to be read with colours: what the judge keeps from earlier lines is
    // brought up to date now, before the first key, rather than at it.
    virtual void begin_line() = 0;
    virtual WordKind classify(std::string_view word, bool alone) = 0;
};

// The style of every byte of `line`.
std::vector<CellStyle> highlight_line(std::string_view line, const ClassifyWord& classify);

// How lines look as the environment says now (the settings file may change it between lines).
struct LookSettings {
    // none for TERM=dumb; mono with NO_COLOR set or a terminal without colours (TERM unset,
    // vt100 and its kin, names ending in -m or -mono); console for the Linux console.
    Colours colours = Colours::none;
    bool suggest = false;  // off for TERM=dumb and with KESTRUNE_SUGGEST=off (or no, 0, false)
};
LookSettings look_settings_from_environment();
