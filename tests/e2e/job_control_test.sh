#!/usr/bin/env bash
# Job control in tmux: Ctrl-Z gives the prompt back, whether the shell is the pane's first
# program or runs under an interactive bash; fg, bg and the terminal given back at the end.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

start_shell -e 'PROMPT=$r>'
check "prompt appears" wait_for '0>'
send_line 'sleep 30'
check "sleep holds the terminal" program_at_rest sleep
send_keys C-z
check "Ctrl-Z stops the program" wait_for_line '[1]+  Stopped  sleep 30'
check "the prompt shows 148" wait_for '148>'
printf '%s\n' one two three >"$E2E_DIR/notes.txt"
send_line 'less notes.txt'
check "less shows the file" wait_for_line 'two'
check "less waits for a key" program_at_rest less
send_keys C-z
check "less stops" wait_for_line '[2]+  Stopped  less notes.txt'
send_line 'jobs'
check "jobs lists both" wait_for_line '[1]-  Stopped  sleep 30'
check "with the current one marked" wait_for_line '[2]+  Stopped  less notes.txt'
send_line 'clear'
send_line 'fg'
check "fg brings less back with its screen" wait_for_line 'three'
send_keys q
check "less ends and the prompt is back" wait_for '0>'
send_line 'fg %1'
check "sleep holds the terminal again" program_at_rest sleep
send_keys C-c
check "Ctrl-C ends the job in the foreground" wait_for '130>'
send_line 'clear'
send_line 'sh -c "sleep 0.5; echo from the background"'
check "the job holds the terminal" program_at_rest sleep
send_keys C-z
check "a job that writes stops" wait_for 'Stopped  sh -c'
send_line 'bg'
check "bg sends it on" wait_for_line '[1]+ sh -c "sleep 0.5; echo from the background" &'
check "its output reaches the terminal" wait_for '>from the background'
send_line ''
check "its end is reported at the next prompt" wait_for_line '[1]+  Done  sh -c "sleep 0.5; echo from the background"'
send_line 'sleep 30'
check "sleep holds the terminal" program_at_rest sleep
send_keys C-z
check "stopped again" wait_for 'Stopped  sleep 30'
send_line 'exit'
check "the first exit is refused" wait_for_line 'There are stopped jobs.'
send_line 'exit'
check "the second exit ends the shell" expect_exit 0

# Under an interactive bash: Ctrl-Z stops the program and not the whole shell, and bash gets
# its terminal back when the shell ends.
start_shell -p /bin/bash -- --norc --noprofile -i
check "bash starts" wait_for 'bash'
send_line "PS1='outer$ '; $(printf '%q' "$KESTRUNE") -q"
check "the shell starts under bash" wait_for ']'
send_line 'sleep 30'
check "sleep holds the terminal" program_at_rest sleep
send_keys C-z
check "the program stops, not the shell" wait_for_line '[1]+  Stopped  sleep 30'
send_line 'echo still here'
check "the shell goes on" wait_for_line 'still here'
send_line 'exit'
send_line 'exit'
check "bash has the terminal back" wait_for 'outer$'
send_line 'echo bash reads again'
check "and reads its lines" wait_for_line 'bash reads again'
send_line 'exit'
check "bash ends" expect_exit 0

finish
