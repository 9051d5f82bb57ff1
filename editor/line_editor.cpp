#include "editor/line_editor.h"

#include "shell/globals.h"
#include "shell/keyboard.h"
#include "shell/kestrune.h"

// Placeholder editor: reads bytes up to a line feed.
void ngets(std::string& line) {
    line.clear();
    for (;;) {
        const int key = read_kbd();
        if (key == kKeyEof) {
            if (line.empty()) exit_shell(0);
            return;
        }
        if (key == '\n' || key == '\r') return;
        if (line.size() < kTypedMax) line.push_back(static_cast<char>(key));
    }
}
