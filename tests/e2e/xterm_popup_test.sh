#!/usr/bin/env bash
# A popup open in a stock xterm while the window's height changes: when it closes, the prompt
# and the line are drawn again from scratch where the line is (xterm moves the main screen's
# rows under the popup), with the output above them that xterm kept.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xterm.sh"
e2e_init "$@"
xterm_init

# A row matches an extended regular expression (the line may show a suggestion after it).
_row_matches() { screen | grep -aqE -- "$1"; }
wait_for_row() { _poll "$E2E_TIMEOUT" _row_matches "$1" || { _why "no row matches: $1"; return 1; }; }
# The popup lists the entries in the middle of the screen, far from the left edge.
_popup_shown() { screen | grep -aqE '^ {10,}.?echo second'; }

for rows in 15 35; do
    # A history of its own: the popup offers what holds the text before the cursor.
    mkdir -p "$E2E_TMP/home-$rows"
    xterm_start -s 25x80 -e 'PROMPT=$g' -e "HOME=$E2E_TMP/home-$rows"
    check "the prompt" wait_for_line '>'
    # The prompt on the bottom row, where a smaller window pushes rows off the top.
    xterm_type 'seq 30'; xterm_keys Return
    check "the screen is full" wait_for_line '30'
    xterm_type 'echo first'; xterm_keys Return
    check "a line runs" wait_for_line 'first'
    xterm_type 'echo second'; xterm_keys Return
    check "another" wait_for_line 'second'
    xterm_type 'echo '
    check "a line is typed" wait_for_row '^>echo( second)?$'
    xterm_keys ctrl+r
    check "Ctrl-R opens the search popup" _poll "$E2E_TIMEOUT" _popup_shown
    check "the window becomes $rows rows high" xterm_resize 80 "$rows"
    xterm_keys Escape
    check "$rows rows: the prompt and the line are back" wait_for_row '^>echo( second)?$'
    # (A smaller window loses rows of the main screen under the popup: xterm cuts them.)
    [ "$rows" -gt 25 ] && check "$rows rows: the output above is kept" wait_for_line 'second'
    xterm_type 'y'
    check "$rows rows: typing goes on in the line" wait_for_line '>echo y'
    xterm_keys Return
    check "$rows rows: the line runs" wait_for_line 'y'
    xterm_type 'exit'; xterm_keys Return
    check "exit" expect_exit 0
done
finish
