// The kind of an executable file: 2 a terminal program, 3 a windowed program, 7 a DOS program,
// 0 when unknown.
#pragma once

#include <string_view>

int program_kind(std::string_view path);
