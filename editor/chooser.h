// The list chooser window (shared by the history popup and the directory finder).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Index of the chosen item, or -1 when cancelled or the screen has 3 rows or fewer.
// mode 0 starts on the first item, mode 1 on the last.
int window(const std::vector<std::string>& list, int mode);
void wm_puts_ats(int win, int x, int y, std::string_view text, int width);
void setcurpos(int win, int x, int y);
// The history entry chosen for the editor's line, or none.
std::optional<std::string> popup_history(const std::string& line, int pos);
