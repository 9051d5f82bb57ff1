// The kind of an executable file.
#pragma once

#include <string_view>

enum class ProgramKind {
    unknown,   // not a program the shell can tell (missing, unreadable, not executable code)
    terminal,  // runs in the terminal: a script, or ELF that opens no windows
    windowed,  // ELF that links a display or toolkit library: it gets a session of its own
    dos,       // a DOS program or batch file (MZ, .bat)
};

ProgramKind program_kind(std::string_view path);
