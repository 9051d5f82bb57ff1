/*
 * Accepts a title and ignores it, leaving the terminal's own unchanged.
 */
#include "shell/title.h"

void setTitle(std::string_view) {}
