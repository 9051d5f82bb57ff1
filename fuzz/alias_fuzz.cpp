// Alias definitions as typed, and the line an alias builds from its text and arguments.
// Input: the definition, a NUL, then the arguments the alias is used with.
#include "base/globals.h"
#include "base/util.h"
#include "fuzz/recording_shell.h"
#include "interp/alias.h"
#include "interp/command_line.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const size_t nul = input.find('\0');
    const std::string_view def = input.substr(0, nul);
    const std::string_view args = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const Alias a = parse_alias_definition(def);
    FUZZ_CHECK(a.name.size() + a.text.size() <= def.size());

    const auto built = alias_expansion(a.text, args);
    if (built) FUZZ_CHECK(built->size() <= kLineMax);

    // The expansion is what dispatch_expansion hands to the dispatcher, and nothing longer ever is.
    Shell& shell = fuzz::recording_shell();
    shell.options.show_credits = false;
    const DispatchContext typed;
    dispatch_expansion(shell, typed.nested(Origin::alias), a.text, args);
    if (built) {
        FUZZ_CHECK(fuzz::dispatched.size() == 1);
        FUZZ_CHECK(fuzz::dispatched[0] == *built);
    } else {
        FUZZ_CHECK(fuzz::dispatched.empty());
    }

    // What an alias file writes for the text reads back as that text, and is no list.
    if (!a.text.empty() && a.text.find_first_of("\n\r") == std::string::npos) {
        const std::string written = alias_text_for_file(a.text);
        FUZZ_CHECK(!split_list(written));
        const Alias back = parse_alias_definition("n = " + written);
        FUZZ_CHECK(stored_command_text(back.text) == a.text);
    }

    // A defined alias is found again under its name in any case.
    define_alias(shell.aliases, a);
    if (!a.name.empty()) {
        std::string upper(a.name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        const Alias* found = find_alias(shell.aliases, upper);
        FUZZ_CHECK(found != nullptr && iequals(found->name, a.name));
    }
    return 0;
}
