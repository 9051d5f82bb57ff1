#!/usr/bin/env bash
# A line that wraps, while the window is made narrower and wider again (tmux reflows what it
# shows): the line is shown once, from the prompt's row, over nothing printed before it, and
# editing goes on where it was. tests/e2e/xterm_resize_test.sh does the same in xterm, which
# keeps its rows as they were.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# 145 characters that tell every row apart, after "echo ": 150 columns with the prompt.
text=
while [ ${#text} -lt 145 ]; do text+=abcdefghijklmnopqrstuvwxyz; done
text=${text:0:145}
line=">echo $text"

# The line, once, from a row of its own: the screen's rows joined hold it exactly once, and one
# row begins with its start.
_shown_once() {
    local all starts
    all=$(screen | tr -d '\n')
    starts=$(screen | grep -c '^>echo a')
    [ "$starts" = 1 ] && [ "$(grep -o -F -- "$1" <<<"$all" | wc -l)" = 1 ]
}
shown_once() { _poll "$E2E_TIMEOUT" _shown_once "$1" || { _why "not shown once: $1"; return 1; }; }
# The prompt's first row (it has two) is still right above the line's.
_prompt_kept() { [ "$(screen | grep -B1 '^>echo a' | head -n 1)" = top ]; }
prompt_kept() { _poll "$E2E_TIMEOUT" _prompt_kept || { _why "the row above the line is not the prompt's first"; return 1; }; }

for sizes in "60 100" "120 100" "40 100"; do
    start_shell -s 25x100 -e 'PROMPT=top$_$g'
    check "the prompt" wait_for_line '>'
    send_line 'echo before'
    check "output above the prompt" wait_for_line 'before'
    # Typed in two parts, the first filling the prompt's row exactly: a terminal wraps a row
    # only when the next character is written past its end, and the cursor is left at the start
    # of the next row before any is.
    typed="echo $text"
    send_text "${typed:0:99}"
    check "the first row is full" wait_for_line "${line:0:100}"
    send_text "${typed:99}"
    check "the line wraps" shown_once "$line"
    for cols in $sizes; do
        resize "$cols" 25
        check "at $cols columns the line is shown once" shown_once "$line"
        check "at $cols columns the prompt's first row is kept" prompt_kept
        check "at $cols columns the output above is kept" wait_for_line 'before'
    done
    send_text 'Z'
    check "typing goes on at the line's end" shown_once "${line}Z"
    send_keys Enter
    check "the whole line runs" wait_for "${text:0:99}"
    send_line 'exit'
    check "exit" expect_exit 0
done
finish
