#!/usr/bin/env bash
# Grapheme clusters in tmux, which draws some of them at other widths than the Unicode table
# (a skin-tone modifier apart, U+2764 U+FE0F narrow, U+4DC0 wide): the line as typed, the
# cursor after Left, Right and Backspace, and the popup's frame around every cluster.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

samples=(
    "漢"                 # CJK
    "👍🏻"                # emoji with a skin-tone modifier
    "👨‍👩‍👧"              # ZWJ family
    "🇩🇪"                # flag
    "é"                 # e + combining acute
    "䷀"                 # U+4DC0
    "❤️"                 # U+2764 U+FE0F
)

# cursor_col: the cursor's column.
cursor_col() { cursor | cut -d' ' -f2; }
_cursor_at() { [ "$(cursor_col)" = "$1" ]; }
wait_cursor() { _poll "$E2E_TIMEOUT" _cursor_at "$1" || { _why "cursor at $(cursor_col), expected $1"; return 1; }; }

for c in "${samples[@]}"; do
    start_shell -s 10x60 -e 'PROMPT=> '
    check "$c: prompt" wait_for '>'
    send_text "echo A${c}B"
    check "$c: the line as typed" wait_for_line "> echo A${c}B"
    end=$(cursor_col)
    send_keys Left Left
    check "$c: Left twice stands before the cluster" wait_cursor 8
    send_text Q
    check "$c: typed before it, not inside it" wait_for_line "> echo AQ${c}B"
    check "$c: the cursor after Q" wait_cursor 9
    send_keys Right
    check "$c: Right steps over it whole" wait_cursor $((end))
    send_keys BSpace
    check "$c: Backspace takes it whole" wait_for_line "> echo AQB"
    check "$c: the cursor after Backspace" wait_cursor 9
    send_keys Enter
    check "$c: what runs is what was shown" wait_for_line "AQB"
    send_line 'exit'
    check "$c: exit" expect_exit 0
done

# One candidate per cluster: every interior row of the popup ends on the frame's right side.
for i in "${!samples[@]}"; do : >"$E2E_DIR/n$i${samples[$i]}z"; done
start_shell -s 15x60 -e 'PROMPT=> ' -- -q -w
check "popup: prompt" wait_for '>'
send_text 'ls n'
send_keys Tab
check "popup: opens" wait_for "n6"
frame_whole() {
    local i row
    for i in "${!samples[@]}"; do
        row=$(screen | grep -F -- "n$i${samples[$i]}z") || { _why "no row shows n$i${samples[$i]}z"; return 1; }
        case $row in *"║") ;; *) _why "row not closed by the frame: $row"; return 1 ;; esac
    done
}
check "popup: the frame stays whole" frame_whole
send_keys Enter
check "popup: the chosen name is in the line" wait_for_line "> ls n0${samples[0]}z"
send_keys Enter
send_line 'exit'
check "popup: exit" expect_exit 0
finish
