// The shell's command words, one row each: what the dispatcher runs for the word and when, how
// the line goes into the history, whether the command changes the session, whether completion
// offers it, and what "?" says of it. The dispatcher, completion and the help all read this
// table; nothing else lists the words.
//
// A new built-in is one file with its handler (interp/builtins/NAME.cpp) and one row, with the
// handler's declaration beside it, in interp/builtins/table.cpp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "interp/command_line.h"
#include "interp/context.h"

struct Shell;

using BuiltinRun = Outcome (*)(Shell&, const DispatchContext&, const CommandLine&);

// At which of the dispatcher's steps a word is tried. The order of the steps is the
// dispatcher's (interp/dispatch.cpp); a row only says where its word belongs.
enum class Place : std::uint8_t {
    first,             // before the history's recall forms and "$*": "h $*" lists the history
    directory_change,  // with the cd spellings, before the job specs and the built-ins
    builtin,           // after the directory changes
    after_directory,   // after a line that names a directory: a folder of that name is entered
    help_only,         // no command: a topic of the help alone ("? file")
};

enum class TopicMatch : std::uint8_t {
    whole,   // the topic typed is the word, in any letter case
    prefix,  // the topic typed begins with the word ("? sources" is source's)
};

// What "?" says of a word.
struct HelpTopic {
    const char* item = nullptr;  // its line in the list "?" alone writes; none: not listed there
    TopicMatch match = TopicMatch::whole;
    std::vector<const char*> lines = {};  // what "? word" writes, each line with its newline
    const char* none = nullptr;           // a word without lines: why it has none
};

struct CommandWord {
    const char* name = nullptr;  // the command word, any letter case
    Place place = Place::builtin;
    BuiltinRun run = nullptr;  // none for a topic of the help alone
    Records records = Records::after;
    // The command changes the session itself (run by sh it would change only sh's child): a
    // list after it ("cd src && make") runs its first command in the shell.
    bool session = false;
    bool offered = true;  // completion offers the word where a command stands
    HelpTopic help;
    // Some lines of the word are not the command's ("set" with a pipe goes to /bin/sh).
    bool (*accepts)(const CommandLine&) = nullptr;
};

// Every row, in the order "?" lists and matches the topics.
const std::vector<CommandWord>& command_words();
// The row that takes the line: its command word is the row's and the row accepts the line.
// None when no row does; a topic of the help alone never takes a line.
const CommandWord* find_command(const CommandLine& cl);
// The command row of the word, whatever the rest of a line would be; none for a topic of the
// help alone.
const CommandWord* command_named(std::string_view word);
