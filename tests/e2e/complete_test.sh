#!/usr/bin/env bash
# Completion in tmux as a user meets it: plain Tab, the ~ token, the popup list (the screen
# comes back as it was) and a terminal too small for a window.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

mkdir -p "$E2E_DIR/src" "$E2E_DIR/my dir" "$E2E_HOME/Documents"
touch "$E2E_DIR/Alpha.txt" "$E2E_DIR/alpine" "$E2E_DIR/beta.c" "$E2E_DIR/my dir/inner.txt"

start_shell
check "prompt" wait_for ']'
send_text 'ls al'; send_keys Tab
check "plain: common continuation from the first sorted name" wait_for ']ls alp'
send_keys Escape
check "Esc empties the line" wait_line "[$E2E_DIR]"
send_text 'ls "my'; send_keys Tab
check "a quoted directory closes before the separator" wait_for ']ls "my dir"/'
send_text 'in'; send_keys Tab
check "a second Tab completes inside it" wait_for ']ls "my dir"/inner.txt'
send_keys Escape
check "Esc empties the line again" wait_line "[$E2E_DIR]"
send_text 'cd ~/Doc'; send_keys Tab
check "the ~ token shows ~ again" wait_for ']cd ~/Documents/'
send_keys Enter
send_line 'echo here'
check "the completed directory works" wait_for_line 'here'
send_line 'exit'
check "exit" expect_exit 0

start_shell -- -q -w
check "prompt (popup mode)" wait_for ']'
send_text 'ls al'
check "typed" wait_line "[$E2E_DIR]ls al"
before=$(screen)
send_keys Tab
check "the popup lists both names" wait_for '║alpine'
send_keys Escape
check "the popup closes" wait_gone '║alpine'
check "the keys after it reach the line" caught_up
check "the screen is as it was" assert_eq "$(screen)" "$before"
send_keys Tab
check "the popup again" wait_for '║alpine'
send_keys Down Enter
check "the choice is inserted" wait_for ']ls alpine'
send_keys C-c

start_shell -s 3x40 -- -q -w
check "prompt (3 rows)" wait_for ']'
send_text 'ls al'; send_keys Tab
check "Tab is handled" caught_up
check "no window on 3 rows, nothing inserted" assert_screen_lacks '║'
check "the line is unchanged" assert_screen_contains ']ls al'

finish
