#include "interp/tilde.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/search_path.h"
#include "base/util.h"

namespace {

// Room for one password database entry: a start when the system gives no hint, and a bound.
constexpr std::size_t kPasswdBufferMin = 1024;
constexpr std::size_t kPasswdBufferMax = 1 << 20;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// A tilde that begins the text or follows a blank.
bool starts_word(std::string_view text, std::size_t i) { return i == 0 || text[i - 1] == ' '; }

// The user name of "~user" at `tilde`: up to a separator, whitespace or the end.
std::string_view user_name_at(std::string_view text, std::size_t tilde) {
    std::size_t end = tilde + 1;
    while (end < text.size() && !is_sep(text[end]) && !is_ws(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(tilde + 1, end - tilde - 1);
}

// The home directory of a user from the password database, or none.
std::optional<std::string> user_home(std::string_view user) {
    const std::string name(user);
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : kPasswdBufferMin);
    struct passwd pw {};
    struct passwd* result = nullptr;
    for (;;) {
        const int rc = ::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &result);
        if (rc != ERANGE || buf.size() >= kPasswdBufferMax) break;
        buf.resize(buf.size() * 2);
    }
    if (result == nullptr || pw.pw_dir == nullptr || *pw.pw_dir == '\0') return std::nullopt;
    return std::string(pw.pw_dir);
}

}  // namespace

std::string expand_tildes(std::string_view text) {
    const std::size_t first = text.find('~');
    if (first == std::string_view::npos) return std::string(text);
    // A tilde that only ends a word (a backup file name) is left alone without asking for HOME.
    if (text.size() >= 2 && first == text.size() - 1 && text[first - 1] != ' ') return std::string(text);
    // "~user" needs the password database, not HOME; every other tilde asks for HOME.
    bool needs_home = false;
    for (std::size_t i = first; i < text.size(); i = text.find('~', i + 1)) {
        if (!starts_word(text, i) || user_name_at(text, i).empty()) needs_home = true;
    }
    const char* home_env = std::getenv("HOME");
    const bool have_home = home_env != nullptr && *home_env != '\0';
    if (needs_home && !have_home) err_printf("Cannot process ~ - HOME undefined\n");
    const std::string_view home = have_home ? std::string_view(home_env) : std::string_view();
    std::string out;
    out.reserve(text.size() + home.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '~' || !starts_word(text, i)) {
            out.push_back(c);
            continue;
        }
        const std::string_view user = user_name_at(text, i);
        if (user.empty() && have_home) {
            out.append(home);
            const bool next_is_sep = i + 1 < text.size() && is_sep(text[i + 1]);
            if (!next_is_sep && !is_sep(home.back())) out.push_back('/');
        } else if (const auto dir = user.empty() ? std::nullopt : user_home(user)) {
            out.append(*dir);
            i += user.size();
        } else {
            out.push_back(c);  // no HOME, or no such user: the text stays as typed
        }
    }
    return out;
}
