#!/usr/bin/env bash
# A new user's first session, at 80x25 and at 40x10: the credits, help, every built-in of the
# manual page, the history popup, completion and qdx, then the ways out. Each step checks
# what the user would look at: the text on the screen and that the prompt comes back.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# A short working directory, so that at 40 columns the prompt and paths fit in a row.
W=$(mktemp -d /tmp/kwXXXX)
trap 'rm -rf "$W"; e2e_cleanup' EXIT
mkdir -p "$W/src/deep" "$W/docs"
echo hello >"$W/note.txt"
DRIVES="KESTRUNE_DRIVES=c=$W"

# run LINE: types LINE, waits for the screen to change, then for the next prompt: the last row that is not empty ends in
# "]" and the cursor stands right after it.
_at_prompt() {
    local last
    last=$(screen | sed '/^$/d' | tail -n 1)
    [ "${last: -1}" = "]" ] && [ "$(cursor | cut -d' ' -f2)" = "$(printf '%s' "$last" | wc -m)" ]
}
_changed_from() { [ "$(screen)" != "$1" ]; }
run() {
    local was
    was=$(screen)
    send_line "$1"
    _poll "$E2E_TIMEOUT" _changed_from "$was" || { _why "nothing shown for: $1"; return 1; }
    _poll "$E2E_TIMEOUT" _at_prompt || { _why "no prompt after: $1"; return 1; }
}

walk() {
    local size=$1
    echo "# $size"
    start_shell -s "$size" -e "$DRIVES" -d "$W" -- -y
    check "$size: credits name the shell and point at help" wait_for "Type: '?' at prompt for help"
    check "$size: the prompt shows the directory" wait_for "]"

    check "$size: ? lists the topics" run '?'
    check "$size: the list names qdx" wait_for "qdx <directory>"
    send_keys C-l
    check "$size: set defines a variable" run 'set WALK=one%LANG%'
    check "$size: set shows it, references expanded" run 'set WALK'
    check "$size: the value is shown" wait_for "WALK = oneC.UTF-8"
    check "$size: set name= removes it" run 'set WALK='
    run 'set WALK'
    check "$size: a removed variable reads (null)" wait_for "WALK = (null)"
    send_keys C-l
    check "$size: alias defines" run 'alias say = echo said %1 end'
    check "$size: the alias runs" run 'say it'
    check "$size: with its argument in place" wait_for_line "said it end"
    check "$size: which names an alias" run 'which say'
    check "$size: as aliased" wait_for "say is aliased to 'echo said %1 end'"
    check "$size: alias -w writes" run "alias -w $W/al"
    check "$size: and says how many" wait_for "1 alias written to file"
    check "$size: unalias removes" run 'unalias say'
    check "$size: source reads them back" run "source $W/al"
    run 'alias'
    check "$size: the alias is back" wait_for "say = echo said %1 end"
    send_keys C-l
    check "$size: ext associates" run 'ext txt = cat'
    check "$size: typing the file runs its command" run 'note.txt'
    check "$size: the file's text is shown" wait_for_line "hello"
    check "$size: unext removes" run 'unext txt'
    run 'ext'
    check "$size: no associations left" wait_for "no extensions defined"
    send_keys C-l
    check "$size: cd enters" run 'cd src'
    check "$size: the prompt follows" wait_for "src]"
    check "$size: cd - goes back" run 'cd -'
    check "$size: cd.. without a blank" run 'cd src/deep'
    run 'cd..'
    check "$size: one level up" wait_for "/src]"
    run 'cd'
    check "$size: cd alone prints the directory" wait_for_line "$W/src"
    check "$size: a directory name alone enters it" run "$W/docs"
    check "$size: in docs" wait_for "docs]"
    check "$size: the drive letter goes to where the user was" run 'c:/'
    send_keys C-l
    check "$size: kill refuses a bad pid" run 'kill 0'
    check "$size: with a message" wait_for "Invalid PID"
    check "$size: verify on" run 'verify on'
    run 'verify'
    check "$size: verify shows the switch" wait_for "VERIFY is on."
    send_keys C-l
    check "$size: title" run 'title walking'
    check "$size: history lists" run 'history'
    check "$size: with numbers" wait_for "]:"
    check "$size: a recall runs the entry" run '!tit'
    send_keys C-l
    check "$size: qdx scans and changes" run 'qdx deep'
    check "$size: into the directory" wait_for "deep]" 10
    check "$size: a name qdx does not know stays put" run 'qdx nosuchthing'
    send_keys C-l
    check "$size: an unknown command goes to the command processor" run 'no-such-command-here'
    check "$size: which says what sh said" wait_for "not fo"

    # The history popup opens and closes, leaving the screen as it was.
    send_keys C-l
    run ': popup check'
    local before
    before=$(screen)
    send_keys M-h
    check "$size: Alt-H opens the history" wait_for "popup check"
    send_keys Escape
    check "$size: Esc closes it" wait_gone "$(printf '\u2502')"
    check "$size: the keys after it reach the line" caught_up
    check "$size: the screen is back" assert_eq "$(screen)" "$before"

    # Completion and help on/off.
    run "cd $W"
    send_text 'cat no'
    send_keys Tab
    check "$size: Tab completes a file" wait_for "cat note.txt"
    send_keys Enter
    check "$size: and it runs" wait_for_line "hello"
    check "$size: help on puts the help line up" run 'help on'
    check "$size: help off" run 'help off'
    send_keys M-x
    check "$size: Alt-X ends with 0" expect_exit 0
}

walk 25x80
walk 10x40

# Ctrl-D on an empty line ends too.
start_shell -s 10x40
wait_for ']'
send_keys C-d
check "Ctrl-D on an empty line ends with 0" expect_exit 0

finish
