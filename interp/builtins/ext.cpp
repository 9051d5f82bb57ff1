// "ext": list, show or define extension associations, or write them to a file ("ext -w").
#include <cstdio>

#include "base/user_files.h"
#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/ext.h"
#include "interp/settings.h"

namespace {

// "ext -w [FILE]": into FILE, else the start-up settings file, its other lines kept.
Outcome write_ext(Shell& shell, std::string_view file) {
    if (shell.associations.empty()) {
        std::printf("no extensions defined\n");
        return failure();
    }
    if (!file.empty()) {
        // Spelt like the argument of "source", so the same name reads the file back.
        return write_associations(shell.associations, path_argument(file), false) ? Outcome() : failure();
    }
    const std::string path = default_settings_path();
    if (path.empty()) {
        std::printf("no settings file: neither XDG_CONFIG_HOME nor HOME is set\n");
        return failure();
    }
    return write_associations(shell.associations, path, true) ? Outcome() : failure();
}

}  // namespace

Outcome ext_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string rest = left_just(cl.rest);
    if (istarts_with(rest, "-w") && (rest.size() == 2 || is_ws(static_cast<unsigned char>(rest[2]))))
        return write_ext(shell, trim(std::string_view(rest).substr(2)));
    if (!ext_command(shell.associations, cl.raw.size() == 3 ? std::string() : cl.rest)) return failure();
    return {};
}
