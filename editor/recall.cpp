/*
 * Defines sys_history as a no-op: both strings are ignored, nothing is stored.
 */
#include "editor/recall.h"

void sys_history(const std::string&, const std::string&) {}
