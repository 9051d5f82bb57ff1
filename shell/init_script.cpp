#include "shell/init_script.h"

#include <cstdio>
#include <string>

#include "base/util.h"

namespace {

// Each text defines qd and its completion and nothing else. qd joins its words into one name
// (as the shell's own qdx does, so a name with blanks needs no quotes), enters the first line
// qdx prints and returns qdx's status; "qd D:" rescans drive D. qdx is called with "command" and
// the directory entered with the shell's own cd, so a function or alias of those names does not
// take their place; zsh's qd keeps the user's options, so that auto_pushd and the like hold for
// its cd. No comments: zsh reads "#" as a command where interactive_comments is off.

constexpr const char kBash[] = R"SH(qd() {
    if [ "$#" -eq 0 ]; then
        echo 'usage: qd NAME | qd DRIVE:' >&2
        return 2
    fi
    if [ "$#" -eq 1 ] && [[ $1 == [a-zA-Z]: ]]; then
        command qdx "$1"
        return
    fi
    local qd_dirs qd_status
    qd_dirs=$(command qdx -- "$*")
    qd_status=$?
    [ -n "$qd_dirs" ] || return "$qd_status"
    builtin cd -- "${qd_dirs%%$'\n'*}" || return
    return "$qd_status"
}
_qd_complete() {
    COMPREPLY=()
    [ "$COMP_CWORD" -eq 1 ] || return 0
    local qd_cur=${COMP_WORDS[COMP_CWORD]} qd_drive qd_dir
    while IFS=$'\t' read -r qd_drive qd_dir; do
        [[ $qd_drive == "$qd_cur"* ]] && COMPREPLY+=("$qd_drive")
    done < <(command qdx --drives 2>/dev/null)
    return 0
}
complete -F _qd_complete qd
)SH";

constexpr const char kZsh[] = R"SH(qd() {
    if (( $# == 0 )); then
        print -u2 'usage: qd NAME | qd DRIVE:'
        return 2
    fi
    if (( $# == 1 )) && [[ $1 == [a-zA-Z]: ]]; then
        command qdx "$1"
        return
    fi
    local qd_dirs qd_status
    qd_dirs=$(command qdx -- "$*")
    qd_status=$?
    [[ -n $qd_dirs ]] || return $qd_status
    builtin cd -- "${qd_dirs%%$'\n'*}" || return
    return $qd_status
}
_qd() {
    emulate -L zsh
    (( CURRENT == 2 )) || return 1
    local -a qd_drives qd_shown
    local qd_line
    for qd_line in ${(f)"$(command qdx --drives 2>/dev/null)"}; do
        qd_drives+=("${qd_line%%$'\t'*}")
        qd_shown+=("${qd_line%%$'\t'*}  ${qd_line#*$'\t'}")
    done
    compadd -l -d qd_shown -a qd_drives
}
if (( $+functions[compdef] )); then
    compdef _qd qd
fi
)SH";

constexpr const char kFish[] = R"SH(function qd --description 'enter the first directory qdx prints'
    if test (count $argv) -eq 0
        echo 'usage: qd NAME | qd DRIVE:' >&2
        return 2
    end
    if test (count $argv) -eq 1; and string match -qr '^[a-zA-Z]:$' -- $argv[1]
        command qdx $argv[1]
        return
    end
    set -l qd_dirs (command qdx -- "$argv")
    set -l qd_status $status
    test (count $qd_dirs) -gt 0; or return $qd_status
    cd -- $qd_dirs[1]; or return
    return $qd_status
end
complete -c qd -f -n __fish_is_first_arg -a '(command qdx --drives 2>/dev/null)'
)SH";

}  // namespace

std::optional<std::string_view> init_script(std::string_view shell_name) {
    if (shell_name == "bash") return kBash;
    if (shell_name == "zsh") return kZsh;
    if (shell_name == "fish") return kFish;
    return std::nullopt;
}

int print_init_script(std::string_view shell_name, const char* program) {
    const std::optional<std::string_view> text = init_script(shell_name);
    if (!text) {
        err_printf("%s: --init: no function for the shell '%s' (bash, zsh or fish)\n", program,
                   visible(shell_name).c_str());
        return 2;
    }
    std::fwrite(text->data(), 1, text->size(), stdout);
    return 0;
}
