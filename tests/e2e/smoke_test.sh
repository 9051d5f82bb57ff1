#!/usr/bin/env bash
# The shell starts in a real terminal emulator, shows its prompt, runs a command and leaves
# with status 0.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

check "qdx is built" test -x "$QDX"

start_shell -s 24x80
check "prompt appears" wait_for ']'
send_line 'echo hello'
check "command output is shown" wait_for_line 'hello'
check "the next prompt follows" wait_for_count "$E2E_DIR]" 2
send_line 'exit'
check "exit ends the shell with status 0" expect_exit 0

finish
