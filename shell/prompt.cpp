#include "shell/prompt.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/drives.h"
#include "base/globals.h"
#include "base/util.h"
#include "editor/echo.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace {

constexpr const char kDefaultTemplate[] = "[$p]";
constexpr int kHelpAttr = 0x1F;  // bright white on blue

// The help line's texts (59 columns together) and the short form for narrow screens.
constexpr std::string_view kHelpLeft = "  Command Prompt ";
constexpr std::string_view kHelpMiddle = "Ctrl+Esc = Window List ";
constexpr std::string_view kHelpRight = "Type HELP = help/? ";
constexpr std::string_view kHelpShort = "Help = ? KESTRUNE";

std::string help_line(int width) {
    std::string s;
    const int full = static_cast<int>(kHelpLeft.size() + kHelpMiddle.size() + kHelpRight.size());
    if (width >= full) {
        const std::string gap(static_cast<std::size_t>((width - full) / 2), ' ');
        s.append(kHelpLeft).append(gap).append(kHelpMiddle).append(gap).append(kHelpRight);
    } else if (width > static_cast<int>(kHelpShort.size())) {
        s = kHelpShort;
    }
    if (static_cast<int>(s.size()) < width)
        s.append(static_cast<std::size_t>(width - static_cast<int>(s.size())), ' ');
    return s;
}

// Drawn straight on the top row, leaving the cursor and the attribute as they were.
void draw_help_line() {
    if (!screen_addressable()) return;  // no row of its own without cursor addressing
    v_save_cursor();
    v_gotoxy(0, 0);
    v_printf(kHelpAttr, help_line(screen_cols()));
    v_restore_cursor();
}

// The standard textual form of the local time: "Www Mmm dd hh:mm:ss yyyy".
std::string time_text() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %2d %02d:%02d:%02d %d", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
    return buf;
}

std::string version_text() {
    utsname u{};
    int major = 0, minor = 0;
    if (::uname(&u) == 0) std::sscanf(u.release, "%d.%d", &major, &minor);
    char buf[64];
    std::snprintf(buf, sizeof buf, "The Linux Version is %d.%d", major, minor);
    return buf;
}

// Appends what the code letter stands for; false when it is not a code.
bool expand_code(char code, std::string& out, const PromptFacts& facts) {
    switch (code >= 'A' && code <= 'Z' ? static_cast<char>(code - 'A' + 'a') : code) {
    case '$': out += '$'; return true;
    case '_': out += '\n'; return true;
    case 'a': out += '&'; return true;
    case 'b': out += '|'; return true;
    case 'c': out += '('; return true;
    case 'd': {
        const std::string t = time_text();
        out += t.substr(0, 10) + " " + t.substr(20);
        return true;
    }
    case 'e': out += '\x1b'; return true;
    case 'f': out += ')'; return true;
    case 'g': out += '>'; return true;
    case 'h': out += '\b'; return true;
    case 'i': draw_help_line(); return true;
    case 'l': out += '<'; return true;
    case 'n':
        if (facts.drives != nullptr)
            if (const char d = facts.drives->current()) out += d;
        return true;
    case 'p': {
        // A directory removed under the shell has no path any more: show where it was.
        const std::string here = get_cwd();
        // Anyone may have named the directory: its control bytes are shown, never sent.
        out += visible(!here.empty() ? here : facts.recorded_cwd);
        return true;
    }
    case 'q': out += '='; return true;
    case 'r': out += std::to_string(facts.last_status); return true;
    case 's': out += ' '; return true;
    case 't': out += time_text().substr(11, 8); return true;
    case 'v': out += version_text(); return true;
    default: return false;
    }
}

// Length of the control sequence at s[i] (an ESC), which takes no columns.
std::size_t escape_length(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size()) return 1;
    const char k = s[i + 1];
    std::size_t j = i + 2;
    if (k == '[') {
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
        return (j < s.size() ? j + 1 : j) - i;
    }
    if (k == ']' || k == 'P' || k == '_') {  // a string, ended by BEL or ESC backslash
        while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
        if (j < s.size()) j += s[j] == '\a' ? 1 : 2;
        return j - i;
    }
    if (k == '(' || k == ')' || k == '#') return std::min<std::size_t>(3, s.size() - i);
    return 2;
}

// The column the cursor stands in after `text` is written from column 0, and whether it waits
// at a row's end for the next character.
struct EndColumn {
    int col;
    bool at_row_end;
};
EndColumn end_column(std::string_view text, int cols, const unicode::WidthOverrides* widths) {
    int col = 0;
    bool at_row_end = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            i += escape_length(text, i);
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            if (c == '\n' || c == '\r')
                col = 0;
            else if (c == '\b')
                col = col > 0 ? col - 1 : 0;
            else if (c == '\t')
                col = std::min(cols - 1, (col / 8 + 1) * 8);
            at_row_end = false;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 && text[j] != 0x7f) ++j;
        const EchoPos p = layout_end(text.substr(i, j - i), col, cols, widths);
        at_row_end = p.col == 0 && (p.row > 0 || col > 0);
        col = p.col;
        i = j;
    }
    return {col, at_row_end};
}

}  // namespace

std::string get_prompt(const PromptFacts& facts) {
    const char* env = std::getenv("PROMPT");
    return expand_prompt(env && *env ? env : kDefaultTemplate, facts);
}

int prompt_column(std::string_view shown, int cols, const unicode::WidthOverrides* widths) {
    return end_column(shown, cols < 1 ? 1 : cols, widths).col;
}

std::string expand_prompt(std::string_view tmpl, const PromptFacts& facts) {
    if (tmpl.size() > kLineMax) tmpl = tmpl.substr(0, kLineMax);
    std::string out;
    for (std::size_t i = 0; i < tmpl.size() && out.size() < kLineMax; ++i) {
        if (tmpl[i] != '$') {
            out += tmpl[i];
            continue;
        }
        if (i + 1 >= tmpl.size()) break;     // a dollar sign at the very end is dropped
        expand_code(tmpl[++i], out, facts);  // not a code: dropped with its dollar sign
    }
    if (out.size() > kLineMax) out.resize(kLineMax);
    return out;
}

void say_if_cwd_gone(const std::string& recorded_cwd, bool& said) {
    if (!get_cwd().empty()) {
        said = false;
        return;
    }
    if (said) return;
    said = true;
    err_printf("Current directory no longer exists: %s\n", visible(recorded_cwd).c_str());
}

PromptPlace print_prompt(const PromptFacts& facts, const unicode::WidthOverrides* widths) {
    const ScreenSize size = refresh_screen_size();
    reset_screen_for_prompt(facts.program_cut_short);
    set_cursor_shape(CursorShape::underline);
    const std::string prompt = get_prompt(facts);
    term_write(prompt);
    const EndColumn end = end_column(prompt, size.cols, widths);
    // A prompt that fills its last row leaves the terminal waiting to wrap: wrap now, so the
    // line starts at column 0 of the next row with the cursor really there.
    if (end.at_row_end && output_is_tty()) term_write(" \b");
    PromptPlace place;
    place.end_column = end.col;
    const std::size_t cut = prompt.find_last_of("\r\n");
    place.last_row = cut == std::string::npos ? prompt : prompt.substr(cut + 1);
    // Columns enough that no prompt wraps: its width as if the screen were endless.
    constexpr int kUnwrapped = 1 << 20;
    place.last_row_columns = prompt_column(place.last_row, kUnwrapped, widths);
    return place;
}
