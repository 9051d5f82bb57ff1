#include "interp/file.h"

int program_type(std::string_view) { return 0; }
