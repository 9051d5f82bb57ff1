#!/usr/bin/env bash
# A line that wraps, while a stock xterm's window is made narrower and wider again: xterm keeps
# its rows as they were (it cuts them at the new width, reflowing nothing), so the prompt's row
# is where the cursor was counted at the old width. The line is shown once, from the prompt's
# row, over nothing printed before it, and editing goes on where it was.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xterm.sh"
e2e_init "$@"
xterm_init

# 145 characters after "echo ": 150 columns with the prompt.
text=
while [ ${#text} -lt 145 ]; do text+=abcdefghijklmnopqrstuvwxyz; done
text=${text:0:145}
line=">echo $text"

# The line, once, from a row of its own: the rows joined hold it exactly once, and one row
# begins with its start.
_shown_once() {
    local rows
    rows=$(screen) || return 1
    [ "$(grep -c '^>echo a' <<<"$rows")" = 1 ] &&
        [ "$(tr -d '\n' <<<"$rows" | grep -o -F -- "$1" | wc -l)" = 1 ]
}
shown_once() { _poll "$E2E_TIMEOUT" _shown_once "$1" || { _why "not shown once: $1"; return 1; }; }
# The prompt's first row (it has two) is still right above the line's.
_prompt_kept() { [ "$(screen | grep -B1 '^>echo a' | head -n 1)" = top ]; }
prompt_kept() { _poll "$E2E_TIMEOUT" _prompt_kept || { _why "the row above the line is not the prompt's first"; return 1; }; }

for sizes in "60 100" "120 100"; do
    xterm_start -s 25x100 -e 'PROMPT=top$_$g'
    check "the prompt" wait_for_line '>'
    xterm_type 'echo before'; xterm_keys Return
    check "output above the prompt" wait_for_line 'before'
    xterm_type "echo $text"
    check "the line wraps" shown_once "$line"
    for cols in $sizes; do
        check "the window becomes $cols columns wide" xterm_resize "$cols" 25
        check "at $cols columns the line is shown once" shown_once "$line"
        check "at $cols columns the prompt's first row is kept" prompt_kept
        check "at $cols columns the output above is kept" wait_for_line 'before'
    done
    xterm_type 'Z'
    check "typing goes on at the line's end" shown_once "${line}Z"
    xterm_keys Return
    check "the whole line runs" wait_for "${text:0:99}"
    xterm_type 'exit'; xterm_keys Return
    check "exit" expect_exit 0
done
finish
