#!/usr/bin/env bash
# The quick directory changer as a user meets it: "qdx D:" rescans with its messages, "qdx
# NAME" changes directory (through the chooser when several match), -y makes a failed cd look
# the name up, and the qdx program works from bash with the README's function.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

D=$E2E_DIR
mkdir -p "$D/os2/dll" "$D/tools/os2" "$D/progs" "$D/programs" "$D/a b/c"


start_shell -s 25x80 -e "KESTRUNE_DRIVES=c=$D" -- -q -y
check "prompt appears" wait_for ']'
send_line 'qdx'
check "qdx alone shows its usage" wait_for_line 'qdx what?'
send_line 'qdx c:'
check "rescan announces the drive" wait_for_line 'Scanning drive C .. .  .'
check "rescan ends with Done." wait_for_line 'Done.'
# The file is renamed into place after "Done." shows: wait for the next prompt's line.
check "the prompt returns after the scan" wait_for_line "[$D]"
check "the database is written" test -s "$D/QDX_DAT"
send_line 'qdx c'
check "a directory with a blank is entered" wait_for "[$D/a b/c]"
send_line 'qdx progx'
check "several beginnings open the chooser" wait_for "$D/programs"
send_keys Down Enter
check "the chosen directory is entered" wait_for "[$D/progs]"
send_line 'cd dll'
check "-y: a failed cd finds the directory" wait_for "[$D/os2/dll]"
send_line 'exit'
check "exit ends the shell" expect_exit 0

if [ -n "$QDX" ]; then
    # The README's function for bash and zsh.
    qd() {
        local d s
        d="$(qdx -- "$1")"; s=$?
        [ -n "$d" ] || return "$s"      # nothing matched, or qdx failed: it said why
        cd -- "${d%%$'\n'*}"            # the first match
    }
    out=$(cd "$D" && export KESTRUNE_DRIVES="c=$D" PATH=$(dirname "$QDX"):$PATH; rm -f "$D/QDX_DAT"
          qd dll 2>/dev/null && pwd)
    check "the README's function changes directory, even before the first scan" assert_eq "$out" "$D/os2/dll"
    out=$(cd "$D" && export KESTRUNE_DRIVES="c=$D" PATH=$(dirname "$QDX"):$PATH
          qd os2 && pwd)
    check "with several matches it takes the first" assert_eq "$out" "$D/os2"
    out=$(cd "$D" && export KESTRUNE_DRIVES="c=$D" PATH=$(dirname "$QDX"):$PATH
          qd zzz 2>&1; echo "status $?"; pwd)
    check "nothing matched: the function says so, fails with 1 and stays" \
        assert_eq "$out" "No directory matches: zzz"$'\n'"status 1"$'\n'"$D"
    out=$(cd "$D" && export KESTRUNE_DRIVES="c=$D" PATH=$(dirname "$QDX"):$PATH
          qd z: 2>&1; echo "status $?")
    check "an undefined drive fails with 2" assert_eq "$out" "Drive Z: is not defined"$'\n'"status 2"
fi

finish
