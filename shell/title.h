// The terminal window's title and icon name.
#pragma once

#include <string_view>

// Shows `name` as the title; "EXIT" restores the title the terminal had at start.
void setTitle(std::string_view name);
