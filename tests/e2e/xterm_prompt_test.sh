#!/usr/bin/env bash
# Each prompt in a stock xterm: a full-screen program killed on the alternate screen does not
# keep the prompts after it there, and on the main screen the prompt stays where the output
# left it, whatever cursor position a program saved (xterm restores a saved one when the
# alternate screen is left).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xterm.sh"
e2e_init "$@"
xterm_init

xterm_start -e 'PROMPT=$g'
check "the prompt shows" wait_for_line '>'

# A cursor position saved on the main screen, far from where the next prompt goes.
xterm_type "printf '\\0337\\033[20;30Hsaved\\033[2;1H'; echo; echo marker"
xterm_keys Return
check "the program ran" wait_for_line 'marker'
xterm_type 'echo next'
check "the next prompt follows the output" wait_for_line '>echo next'
check "nothing was drawn over 'saved'" wait_for 'saved'
xterm_keys Return
check "the line ran" wait_for_line 'next'

xterm_type "printf '\\033[?1049h\\033[?25l\\033[2J\\033[Hfull screen'; kill -KILL \$\$"
xterm_keys Return
check "the main screen is back after a killed full-screen program" wait_for_line '>'
check "with what it showed before" wait_for_line 'marker'
no_row_reads() { ! _screen_has_line "$1" || { _why "a row reads: $1"; return 1; }; }
check "the alternate screen is gone" no_row_reads 'full screen'
xterm_type 'echo after'; xterm_keys Return
check "the shell goes on on the main screen" wait_for_line 'after'
xterm_type 'exit'; xterm_keys Return
check "exit ends the shell" expect_exit 0
finish
