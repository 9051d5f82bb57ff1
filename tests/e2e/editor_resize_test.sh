#!/usr/bin/env bash
# A long line being edited when the terminal is made narrower: tmux reflows what it shows and
# keeps the cursor's row, so the line's start moves up; the shell draws its prompt and the line
# again for the new width, and editing goes on where it was.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

xs=$(printf 'x%.0s' $(seq 1 120))
prompt="[$E2E_DIR]"
for size in "40 25" "40 10"; do
    read -r cols rows <<<"$size"
    start_shell -s 25x80
    check "prompt appears" wait_for ']'
    send_text "echo $xs"
    check "the line is shown" wait_for "${xs:0:40}"
    resize "$cols" "$rows"
    # The prompt's row holds the prompt and the line's first characters again.
    check "${cols}x${rows}: the prompt is drawn again" wait_for_line "${prompt}echo ${xs:0:$((cols - ${#prompt} - 5))}"
    send_text "Z"
    check "${cols}x${rows}: typing goes on at the line's end" wait_for "xZ"
    send_keys Enter
    check "${cols}x${rows}: the whole line ran" wait_for "${xs:0:20}"
    send_line 'exit'
    check "${cols}x${rows}: exit" expect_exit 0
done
finish
