#include "interp/alias.h"

std::vector<Alias> alias_table;

void alias_command(const std::string&) {}
void unalias_command(const std::string&) {}
void clear_alias() { alias_table.clear(); }
const Alias* find_alias(std::string_view) { return nullptr; }
int sys_alias(std::string_view, std::string_view) { return 0; }
