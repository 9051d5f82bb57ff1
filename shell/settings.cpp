#include "shell/settings.h"

void read_settings_file(const std::string&) {}
bool write_alias_file(const std::string&) { return false; }
