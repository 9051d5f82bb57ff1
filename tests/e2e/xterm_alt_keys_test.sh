#!/usr/bin/env bash
# Alt keys in a stock xterm: without its meta-sends-escape mode, xterm sends Alt and a key as the
# key with its eighth bit set (Alt-B as "â"). The shell turns the mode on while it reads a line,
# so every Alt binding works as in other terminals, and puts the terminal's own setting back
# for the programs it runs.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xterm.sh"
e2e_init "$@"
xterm_init

xterm_start -e 'PROMPT=$g'
check "the prompt shows" wait_for_line '>'

# Keys: xdotool names, or "text:" and literal characters.
press() {
    local k
    for k in "$@"; do
        case $k in
            text:*) xterm_type "${k#text:}" ;;
            *) xterm_keys "$k" ;;
        esac
    done
}
# edit LINE KEY...: the keys leave the line LINE.
edit() {
    local want=$1; shift
    press "$@"
    wait_for_line ">$want"
}
# edit_to PATTERN KEY...: the same, the line as an extended regular expression.
_row_matches() { screen | grep -qxE -- "$1"; }
edit_to() {
    local want=$1; shift
    press "$@"
    _poll "$E2E_TIMEOUT" _row_matches "$want" || { _why "no row matches: $want"; return 1; }
}
clear_line() { xterm_keys Escape; wait_for_line '>'; }
# The last row that shows anything reads TEXT.
_last_row_is() { [ "$(screen | sed '/^$/d' | tail -n 1)" = "$1" ]; }
last_row_is() { _poll "$E2E_TIMEOUT" _last_row_is "$1" || { _why "the last row is not: $1"; return 1; }; }

check "Alt-B moves a word left" edit 'abc Xdef' 'text:abc def' alt+b 'text:X'
clear_line
check "Alt-F moves a word right" edit 'abc Ydef' 'text:abc def' ctrl+a alt+f 'text:Y'
clear_line
check "Alt-Backspace deletes the word before the cursor" edit 'one X' 'text:one two' alt+BackSpace 'text:X'
clear_line
# (Whether the blank after the word goes too is the editor's business.)
check "Alt-D deletes the word after the cursor" edit_to '> ?two' 'text:one two' ctrl+a alt+d
clear_line

# A program run from the shell gets the terminal's own setting back: in it, Alt-B is "â" again.
xterm_type 'cat'
xterm_keys Return
wait_for_line 'cat'
xterm_keys alt+b Return
check "a program gets xterm's own Alt keys" wait_for_line 'â'
xterm_keys ctrl+d
check "the prompt again" last_row_is '>'

xterm_type 'echo one'; xterm_keys Return
check "a line runs" wait_for_line 'one'
xterm_type 'echo two'; xterm_keys Return
check "another line runs" wait_for_line 'two'
xterm_keys alt+h
check "Alt-H opens the history popup" wait_for '┌'
xterm_keys Escape

xterm_keys alt+x
check "Alt-X ends the shell" expect_exit 0
finish
