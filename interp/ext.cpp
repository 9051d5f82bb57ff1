#include "interp/ext.h"

void add_ext(std::string_view) {}
void add_ext(std::string_view, std::string_view) {}
void show_ext() {}
void free_ext() {}
void unext_command(const std::string&) {}
bool ext_defined(std::string&, std::string&) { return false; }
