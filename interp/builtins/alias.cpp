// "alias": list, show, define, or write the aliases to a file.
#include <cstdio>

#include "base/user_files.h"
#include "base/util.h"
#include "interp/alias.h"
#include "interp/builtins/builtins.h"
#include "interp/settings.h"

Outcome alias_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    std::vector<Alias>& aliases = shell.aliases;
    if (ridspace_count(cl.raw) == 5) {
        if (aliases.empty()) {
            std::printf("no aliases defined\n");
            return {};
        }
        for (const Alias& a : aliases)
            std::printf("%s = %s\n", for_stdout(a.name).c_str(), for_stdout(a.text).c_str());
        return {};
    }
    const Alias def = parse_alias_definition(left_just(cl.rest));
    if (def.text.empty() && iequals(def.name, "-w")) {
        // No file named: the start-up settings file, read back by the next shell.
        if (aliases.empty()) {
            std::printf("no aliases defined\n");
        } else if (const std::string path = default_settings_path(); path.empty()) {
            std::printf("no settings file: neither XDG_CONFIG_HOME nor HOME is set\n");
        } else if (!write_aliases_to_settings(aliases, path)) {
            return failure();
        }
        return {};
    }
    if (def.text.empty()) {
        if (const Alias* a = find_alias(aliases, def.name)) {
            std::printf("%s = %s\n", for_stdout(def.name).c_str(), for_stdout(a->text).c_str());
        } else {
            std::printf("no such alias: '%s'\n", visible(def.name).c_str());
            return failure();
        }
        return {};
    }
    if (iequals(def.name, "-w")) {
        if (aliases.empty()) {
            std::printf("no aliases defined\n");
            return failure();
        }
        // Spelt like the argument of "source", so the same name reads the file back.
        if (!write_alias_file(aliases, path_argument(def.text))) return failure();
        return {};
    }
    // alias gs='git status': the quotes are the definition's, not the command's.
    define_alias(aliases, {def.name, stored_command_text(def.text)});
    return {};
}
