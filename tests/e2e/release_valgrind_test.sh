#!/usr/bin/env bash
# Memcheck over typical sessions: piped command lines through every kind of built-in, junk
# input, the qdx program, and an interactive session in tmux with both popups. Any invalid
# access or leak makes valgrind end with 99. Needs a build without sanitizers; skipped on one.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

command -v valgrind >/dev/null || skip "valgrind is not installed"
grep -q __asan_init "$KESTRUNE" 2>/dev/null && skip "sanitizer build: valgrind cannot run it"

VG=(valgrind -q --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible
    --errors-for-leak-kinds=definite,indirect,possible --track-fds=no)
D=$E2E_DIR
mkdir -p "$D/src/deep" "$D/docs" "$D/with space"
echo hello >"$D/note.txt"
printf 'alias ll = echo L %%1\nset A=1\n\xff\xfe junk\nexec echo from settings\n' >"$D/settings"

# memcheck NAME INPUT [ARGS...]: runs kestrune under valgrind with INPUT on standard input.
memcheck() {
    local name=$1 input=$2; shift 2
    local log=$E2E_TMP/$name.log status
    printf '%b' "$input" | (cd "$D" && env -i $(e2e_environment) "KESTRUNE_DRIVES=c=$D" \
        "${VG[@]}" --log-file="$log" "$KESTRUNE" "$@" >/dev/null 2>&1)
    status=$?
    [ -e "$log" ] || { _why "valgrind did not run"; return 1; }
    [ "$status" != 99 ] || { _why "$(head -c 3000 "$log")"; return 1; }
    return 0
}

check "built-ins, aliases, associations, set" memcheck builtins \
    'alias say = echo said %1 end\nsay it\nwhich say\nunalias say\next txt = cat\nnote.txt\nunext txt\next\nset X=a%%PATH%%b\nset X\nset X=\nset\nverify on\nverify\ntitle t\nkill 0\nkill x\n? \n? alias\nalias -w al\nclear alias\nsource al\nalias\n' -q
check "directory changes and drives" memcheck dirs \
    'cd src\ncd -\ncd src/deep\ncd..\ncd\\\\\nchdir\\\\\nc:\nc:/\ncd ~\ncd\nsrc\nrd docs\ncd nosuch\n' -q -y
check "history and recall" memcheck history \
    'echo one\necho two\nh\n!!\n!1\n!echo o\n^two^three\necho $*\n!99\nclear history\nhistory\n' -q
check "completion on a piped line" memcheck complete 'cat no\t\nls src/d\t\ncat "with\t\nls ~/\t\n' -q
check "qdx scan and lookup" memcheck qdx 'qdx c:\nqdx deep\nqdx nosuch\ncd /nonexistent\n' -q -y
check "settings file and options" memcheck settings 'alias\nll x\n' -s "$D/settings" -x 'echo x' -o -t
check "-c ends the shell" memcheck dash_c '' -c 'echo hi'
check "junk bytes, NULs and a long line" memcheck junk \
    "echo a\\0b\\x1b[99;99~\\x1bOz\\xc3(\\xff\\n$(printf 'x%.0s' $(seq 1 1500))\\necho after\\n" -q
check "the qdx program" bash -c "cd '$D' && env KESTRUNE_DRIVES=c='$D' ${VG[*]} '$QDX' c: deep nosuch >/dev/null; [ \$? != 99 ]"

# An interactive session: the history popup, the completion popup, then Alt-X.
start_shell -s 25x80 -p valgrind -- "${VG[@]:1}" --log-file="$E2E_TMP/pty.log" "$KESTRUNE" -q -w
check "interactive: prompt" wait_for ']' 30
send_line ': first'
wait_for ': first' 10
send_line ': second'
wait_for_count ']' 3 10
send_keys M-h
check "interactive: history popup" wait_for ': second' 10
send_keys Enter
check "interactive: history popup closes" wait_gone '┌' 10
check "interactive: the entry is on the line" wait_for ']: second' 10
send_keys C-a
send_keys C-k
send_text 'cat '
check "interactive: typing after the popup" wait_for ']cat' 10
send_keys Tab
check "interactive: completion popup" wait_for 'note.txt' 10
send_keys Enter
check "interactive: completion popup closes" wait_gone '═' 10
send_keys C-a
send_keys C-k
send_keys M-x
check "interactive: ends clean" expect_exit 0 60
[ -s "$E2E_TMP/pty.log" ] && sed 's/^/| /' "$E2E_TMP/pty.log" | head -40

finish
