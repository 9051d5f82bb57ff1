// "?" (the shell's help topics) and "help" (the prompt's help line, or the manual).
#include <cstdlib>

#include "base/util.h"
#include "interp/builtins/builtins.h"
#include "interp/help.h"
#include "interp/launch.h"
#include "terminal/screen.h"

Outcome help_topics_builtin(Shell&, const DispatchContext&, const CommandLine& cl) {
    print_help(cl);
    return {};
}

Outcome help_builtin(Shell& shell, const DispatchContext&, const CommandLine& cl) {
    const std::string word = get_first_token(cl.argument);
    Outcome out;
    if (iequals(word, "off")) {
        ::setenv("PROMPT", "", 1);
        v_clear();
    } else if (iequals(word, "on")) {
        ::setenv("PROMPT", "$i[$p]", 1);
    } else {
        // The system's help is the manual; "help" alone opens the shell's own page.
        out.status = cl.argument.empty() ? execute_composed(shell, "man " + own_manual_argument())
                                         : execute(shell, "man " + cl.argument);
    }
    return out;
}
