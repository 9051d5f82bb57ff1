#include "editor/chooser.h"

int window(const std::vector<std::string>&, int) { return -1; }
void wm_puts_ats(int, int, int, std::string_view, int) {}
void setcurpos(int, int, int) {}
std::optional<std::string> popup_history(const std::string&, int) { return std::nullopt; }
