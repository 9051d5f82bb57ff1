// Settings files (read with -s and "source") and alias files (written by "alias -w").
#pragma once

#include <string>

void read_settings_file(const std::string& path);
// Writes every alias to path through a new file renamed over the old one. false on failure
// (the message is printed and the old file is kept).
bool write_alias_file(const std::string& path);
