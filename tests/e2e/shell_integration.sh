#!/usr/bin/env bash
# The directory finder from another shell, in the real one:
#
#   shell_integration.sh KESTRUNE QDX bash|zsh|fish
#
# qd from "kestrune --init SHELL" enters the first directory qdx prints (names with blanks or a
# leading "-"), passes a failed lookup's status through and then stays where it was; qdx's
# completion, installed where that shell looks, offers its options and the drives, and so does
# qd's. Everything runs from a "cmake --install" of the build under test.
source "$(dirname "$0")/lib.sh"
e2e_init "$1" "$2"
sh=${3:?usage: $0 KESTRUNE QDX bash|zsh|fish}
command -v "$sh" >/dev/null || skip "$sh is not installed"

prefix=$E2E_TMP/prefix
cmake --install "$(dirname "$KESTRUNE")" --prefix "$prefix" >/dev/null || { echo "cmake --install failed" >&2; exit 1; }
root=$E2E_TMP/root
mkdir -p "$root/alpha" "$root/my project" "$root/-dash" "$root/a/twin" "$root/b/twin"
drives="c=$root;h=$E2E_HOME"
env_words=(HOME="$E2E_HOME" PATH="$prefix/bin:/usr/bin:/bin" KESTRUNE_DRIVES="$drives" LANG=C.UTF-8
    XDG_CACHE_HOME="$E2E_HOME/.cache" TERM=dumb)
(cd "$root" && env -i "${env_words[@]}" "$prefix/bin/qdx" c: >/dev/null) || { echo "no database" >&2; exit 1; }

# in_shell DIR BODY: runs BODY in a fresh $sh in DIR, with qd defined the way the README says.
in_shell() {
    local dir=$1 body=$2
    case $sh in
    bash) (cd "$dir" && env -i "${env_words[@]}" bash --norc --noprofile -c "eval \"\$(kestrune --init bash)\"; $body") ;;
    zsh) (cd "$dir" && env -i "${env_words[@]}" zsh -f -c "eval \"\$(kestrune --init zsh)\"; $body") ;;
    fish) (cd "$dir" && env -i "${env_words[@]}" fish --no-config -c "kestrune --init fish | source; $body") ;;
    esac
}
status_word='$?'
[ "$sh" = fish ] && status_word='$status'

# qd WORDS from DIR: status, where it ends, and a text its standard error must hold.
first_twin=$(cd "$root" && env -i "${env_words[@]}" qdx twin | head -n 1)
cases=(
    "$root|alpha|0|$root/alpha|"
    "$root|my project|0|$root/my project|"
    "$root|'my project'|0|$root/my project|"
    "$root|-dash|0|$root/-dash|"
    "$root|twin|0|$first_twin|"
    "$root/alpha|nosuch|1|$root/alpha|No directory matches: nosuch"
    "/|alpha|2|/|lies on no drive"
    "$root|c:|0|$root|"
    "$root||2|$root|usage: qd NAME"
)
for c in "${cases[@]}"; do
    IFS='|' read -r from words want_status want_dir want_err <<<"$c"
    out=$(in_shell "$from" "qd $words; echo \"status=$status_word dir=\$PWD\"" 2>"$E2E_TMP/err")
    err=$(cat "$E2E_TMP/err")
    last=$(printf '%s\n' "$out" | tail -n 1)
    check "$sh: qd $words from $from" assert_eq "$last" "status=$want_status dir=$want_dir"
    if [ -n "$want_err" ]; then
        check "$sh: qd $words says why" grep -qF -- "$want_err" "$E2E_TMP/err"
    else
        check "$sh: qd $words says nothing on standard error" assert_eq "$err" ""
    fi
done

# zsh's qd works under the options users set and keeps them for its cd.
if [ "$sh" = zsh ]; then
    out=$(in_shell "$root" 'setopt auto_pushd ksh_arrays sh_word_split; qd my project; echo "$PWD|$(dirs -p | sed -n 2p)"')
    check "zsh: qd under ksh_arrays and sh_word_split, auto_pushd kept" assert_eq "$out" "$root/my project|$root"
fi

# Nothing but the function reaches standard output, whatever the options and settings say.
mkdir -p "$E2E_HOME/.config/kestrune"
echo 'echo FROM-SETTINGS' >"$E2E_HOME/.config/kestrune/settings"
only_function() {
    local out
    out=$(env -i "${env_words[@]}" KESTRUNE="-q -xFROM-OPTION" kestrune --init "$sh" 2>&1)
    case $out in *FROM-*) _why "$out"; return 1 ;; esac
    [[ $out == "qd() {"* || $out == "function qd "* ]] || { _why "$out"; return 1; }
}
check "$sh: --init prints the function only" only_function

# Completion, typed in the real shell: qdx's from the installed file, qd's from --init.
# bash lists the words alone; zsh and fish show each drive's directory beside it.
listing_shows_drives() {
    wait_for "c:" && wait_for "h:" || return 1
    [ "$sh" = bash ] || { wait_for "$root" && wait_for "$E2E_HOME"; }
}
case $sh in
bash) prompt='$ ' ;;
zsh) prompt='% ' ;;
fish) prompt='> ' ;;
esac
case $sh in
bash)
    start_shell -p /bin/bash -e PS1='$ ' -e PATH="$prefix/bin:/usr/bin:/bin" -e KESTRUNE_DRIVES="$drives" \
        -e XDG_DATA_DIRS="$prefix/share:/usr/share" -- --norc --noprofile -i
    check "bash starts" wait_for '$'
    if [ -r /usr/share/bash-completion/bash_completion ]; then
        # bash-completion loads qdx's file by itself, from the folders of XDG_DATA_DIRS.
        send_line '. /usr/share/bash-completion/bash_completion; eval "$(kestrune --init bash)"; echo READY'
    else
        echo "note - bash-completion is not installed: qdx's file is read by hand"
        send_line ". $prefix/share/bash-completion/completions/qdx; eval \"\$(kestrune --init bash)\"; echo READY"
    fi
    ;;
zsh)
    start_shell -p /usr/bin/zsh -e PS1='%% ' -e PATH="$prefix/bin:/usr/bin:/bin" -e KESTRUNE_DRIVES="$drives" -- -f
    check "zsh starts" wait_for '%'
    send_line "fpath=($prefix/share/zsh/vendor-completions \$fpath); autoload -Uz compinit; compinit -u -D; eval \"\$(kestrune --init zsh)\"; echo READY"
    ;;
fish)
    # fish takes vendor completions from each folder of XDG_DATA_DIRS.
    start_shell -p /usr/bin/fish -e PATH="$prefix/bin:/usr/bin:/bin" -e KESTRUNE_DRIVES="$drives" \
        -e XDG_DATA_DIRS="$prefix/share:/usr/share" -- -C 'set -g fish_greeting; function fish_prompt; echo "> "; end'
    check "fish starts" wait_for '>'
    send_line 'kestrune --init fish | source; echo READY'
    ;;
esac
check "$sh: qd is defined" wait_for_line READY
send_text 'qdx --ver'
send_keys Tab
check "$sh: Tab completes qdx's option" wait_for 'qdx --version'
send_keys C-u
send_text 'qdx '
send_keys Tab Tab
check "$sh: Tab lists the drives for qdx" listing_shows_drives
send_keys C-c
check "$sh: Ctrl-C gives an empty line" wait_line "$prompt"
send_line 'clear'
check "$sh: the screen is cleared" wait_gone "h:"
check "$sh: and the prompt is back" wait_line "$prompt"
send_text 'qd '
send_keys Tab Tab
check "$sh: Tab lists the drives for qd" listing_shows_drives
send_keys C-c
check "$sh: Ctrl-C gives an empty line again" wait_line "$prompt"
send_line 'clear'
check "$sh: the prompt is back on a cleared screen" wait_line "$prompt"
send_text 'qd h'
send_keys Tab
check "$sh: Tab completes a drive for qd" wait_for 'qd h:'
finish
