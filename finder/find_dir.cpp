/*
 * Ignores its arguments: findDir always returns an empty optional, builtin_qdx does nothing.
 */
#include "finder/find_dir.h"

std::optional<std::string> findDir(const std::string&) { return std::nullopt; }
void builtin_qdx(const std::string&) {}
