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

// Where the text holds a "~" outside quotes: only those are expanded, as sh does ('approx ~ 5'
// is text). A quote without a partner after it is an ordinary character, as for unquote_path.
std::vector<std::size_t> unquoted_tildes(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~') {
            out.push_back(i);
        } else if (c == '\'' || c == '"') {
            std::size_t close = text.find(c, i + 1);
            // Inside double quotes a backslash keeps a quote from closing them.
            while (c == '"' && close != std::string_view::npos && text[close - 1] == '\\')
                close = text.find(c, close + 1);
            if (close != std::string_view::npos) i = close;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> home_of(std::string_view user) {
    if (!user.empty()) return user_home(user);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::string(home);
}

namespace {

std::string expand(std::string_view text, bool say_missing_home, bool for_sh) {
    const std::vector<std::size_t> tildes = unquoted_tildes(text);
    if (tildes.empty()) return std::string(text);
    const std::size_t first = tildes.front();
    // A tilde that only ends a word (a backup file name) is left alone without asking for HOME.
    if (text.size() >= 2 && first == text.size() - 1 && text[first - 1] != ' ') return std::string(text);
    // "~user" needs the password database, not HOME; every other tilde asks for HOME.
    bool needs_home = false;
    for (const std::size_t i : tildes) {
        if (!starts_word(text, i) || user_name_at(text, i).empty()) needs_home = true;
    }
    const char* home_env = std::getenv("HOME");
    const bool have_home = home_env != nullptr && *home_env != '\0';
    if (needs_home && !have_home && say_missing_home) err_printf("Cannot process ~ - HOME undefined\n");
    const std::string_view home = have_home ? std::string_view(home_env) : std::string_view();
    std::string out;
    out.reserve(text.size() + home.size());
    std::size_t copied = 0;
    for (const std::size_t i : tildes) {
        if (!starts_word(text, i)) continue;
        out.append(text.substr(copied, i - copied));
        copied = i + 1;
        const std::string_view user = user_name_at(text, i);
        if (user.empty() && have_home) {
            out.append(for_sh ? sh_word(home) : std::string(home));
            const bool next_is_sep = i + 1 < text.size() && is_sep(text[i + 1]);
            if (!next_is_sep && !is_sep(home.back())) out.push_back('/');
        } else if (const auto dir = user.empty() ? std::nullopt : user_home(user)) {
            out.append(for_sh ? sh_word(*dir) : *dir);
            copied += user.size();
        } else {
            out.push_back('~');  // no HOME, or no such user: the text stays as typed
        }
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string expand_tildes(std::string_view text, bool say_missing_home) {
    return expand(text, say_missing_home, false);
}

std::string expand_tildes_for_sh(std::string_view text) { return expand(text, true, true); }
