# Helpers for end-to-end tests that drive kestrune inside a detached tmux session.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"                       # $1 kestrune, $2 qdx
#   start_shell                         # 80x25, fresh HOME and working directory
#   wait_for ']'                        # the prompt
#   send_line 'echo hello'
#   check "echo prints its words" wait_for_line 'hello'
#   send_keys Right; check "handled" caught_up        # before checking what a key did not do
#   send_line exit
#   check "exit ends with 0" expect_exit 0
#   finish                              # prints "N passed, N failed"; exit status 1 on failure
#
# Every wait has a limit (E2E_TIMEOUT seconds, default 5). The tmux server runs on a private
# socket in a temporary directory and is killed when the script ends, however it ends.

set -uo pipefail

E2E_PASSED=0
E2E_FAILED=0
E2E_TIMEOUT=${E2E_TIMEOUT:-5}
E2E_SESSION=main
# The status of a script that cannot run here; ctest reports it as skipped, not passed.
E2E_SKIP_STATUS=77

# skip REASON: ends a script that cannot run here.
skip() {
    echo "skipped: $*"
    exit $E2E_SKIP_STATUS
}

e2e_init() {
    KESTRUNE=${1:?usage: $0 KESTRUNE_BIN QDX_BIN}
    QDX=${2:-}
    [ -x "$KESTRUNE" ] || { echo "not executable: $KESTRUNE" >&2; exit 2; }
    # Absolute, since the programs start in their own working directory.
    KESTRUNE=$(realpath "$KESTRUNE")
    [ -n "$QDX" ] && [ -e "$QDX" ] && QDX=$(realpath "$QDX")
    command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 2; }
    E2E_TMP=$(mktemp -d /tmp/kestrune-e2e.XXXXXX)
    E2E_TMP=$(cd "$E2E_TMP" && pwd -P)
    E2E_HOME=$E2E_TMP/home
    E2E_DIR=$E2E_TMP/work
    mkdir -p "$E2E_HOME" "$E2E_DIR"
    E2E_SOCKET=$E2E_TMP/tmux.sock
    # No status line (the pane is the whole window), and a finished program's pane stays so
    # its last screen and exit status can still be read.
    cat >"$E2E_TMP/tmux.conf" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g history-limit 2000
set -g escape-time 0
CONF
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM
}

e2e_cleanup() {
    [ -n "${E2E_SOCKET:-}" ] && tmux -S "$E2E_SOCKET" kill-server 2>/dev/null
    [ -n "${E2E_TMP:-}" ] && { chmod -R u+rwx "$E2E_TMP" 2>/dev/null; rm -rf "$E2E_TMP"; }
}

# The clean environment every program under test starts with; KEY=VALUE words.
e2e_environment() {
    echo "TERM=xterm-256color" "LANG=C.UTF-8" "LC_ALL=C.UTF-8" "HOME=$E2E_HOME" \
        "XDG_CACHE_HOME=$E2E_HOME/.cache" "PATH=/usr/local/bin:/usr/bin:/bin" "SHELL=/bin/sh"
}

_tmux() { tmux -S "$E2E_SOCKET" -f "$E2E_TMP/tmux.conf" "$@"; }

# start_shell [-s ROWSxCOLS] [-e KEY=VALUE]... [-d DIR] [-p PROGRAM] [--] [ARGS...]
# Starts PROGRAM (default kestrune) with ARGS (default -q) in a new tmux session. Starting a
# second one replaces the first.
start_shell() {
    local rows=25 cols=80 dir=$E2E_DIR program=$KESTRUNE
    local -a extra=()
    while [ $# -gt 0 ]; do
        case $1 in
            -s) rows=${2%x*}; cols=${2#*x}; shift 2 ;;
            -e) extra+=("$2"); shift 2 ;;
            -d) dir=$2; shift 2 ;;
            -p) program=$2; shift 2 ;;
            --) shift; break ;;
            *) break ;;
        esac
    done
    [ $# -eq 0 ] && set -- -q
    _tmux kill-server 2>/dev/null
    local cmd
    # shellcheck disable=SC2046
    rm -f "$E2E_TMP/status"
    cmd=$(printf '%q ' cd "$dir") && cmd+="&& env -i $(printf '%q ' $(e2e_environment) "${extra[@]}") "
    cmd+=$(printf '%q ' "$program" "$@")
    cmd+="; echo \$? >$(printf '%q' "$E2E_TMP/status.tmp") && mv $(printf '%q ' "$E2E_TMP/status.tmp" "$E2E_TMP/status")"
    env -i $(e2e_environment) tmux -S "$E2E_SOCKET" -f "$E2E_TMP/tmux.conf" \
        new-session -d -s "$E2E_SESSION" -x "$cols" -y "$rows" "$cmd"
}

# resize COLS ROWS: the terminal changes size, as when its window is resized.
resize() { _tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2"; }

# send_keys KEY...: tmux key names (Enter, Tab, Up, C-a, M-x, F1, BSpace...).
send_keys() { _tmux send-keys -t "$E2E_SESSION" "$@"; }
# send_text TEXT: literal characters.
send_text() { _tmux send-keys -t "$E2E_SESSION" -l -- "$1"; }
# send_line TEXT: literal characters, then Enter.
send_line() { send_text "$1"; send_keys Enter; }

# The screen as text, one line per row, trailing blanks removed.
screen() { _tmux capture-pane -p -t "$E2E_SESSION" | sed 's/[[:space:]]*$//'; }
# The text of row N (0 at the top).
screen_row() { screen | sed -n "$(($1 + 1))p"; }
# "ROW COL" of the cursor.
cursor() { _tmux display-message -p -t "$E2E_SESSION" '#{cursor_y} #{cursor_x}'; }
# The pane's title as the program set it.
pane_title() { _tmux display-message -p -t "$E2E_SESSION" '#{pane_title}'; }

# _poll SECONDS COMMAND...: true as soon as COMMAND succeeds, false when the time is up.
_poll() {
    local limit=$1; shift
    local end=$((SECONDS + limit)) tries=0
    while :; do
        "$@" && return 0
        [ $SECONDS -ge $end ] && [ $tries -gt 0 ] && return 1
        tries=$((tries + 1))
        sleep 0.05
    done
}
_screen_has() { screen | grep -qF -- "$1"; }
_screen_has_line() { screen | grep -qxF -- "$1"; }
_screen_lacks() { ! _screen_has "$1"; }

# wait_for TEXT [SECONDS]: TEXT appears anywhere on the screen.
wait_for() { _poll "${2:-$E2E_TIMEOUT}" _screen_has "$1" || { _why "screen never showed: $1"; return 1; }; }
# wait_for_line TEXT [SECONDS]: a whole row reads TEXT.
wait_for_line() { _poll "${2:-$E2E_TIMEOUT}" _screen_has_line "$1" || { _why "no row reads: $1"; return 1; }; }
# wait_for_count TEXT N [SECONDS]: at least N rows show TEXT (e.g. the Nth prompt).
_screen_count_at_least() { [ "$(screen | grep -cF -- "$1")" -ge "$2" ]; }
wait_for_count() {
    _poll "${3:-$E2E_TIMEOUT}" _screen_count_at_least "$1" "$2" || { _why "fewer than $2 rows show: $1"; return 1; }
}
# wait_gone TEXT [SECONDS]: TEXT is no longer on the screen.
wait_gone() { _poll "${2:-$E2E_TIMEOUT}" _screen_lacks "$1" || { _why "still on screen: $1"; return 1; }; }
# wait_line TEXT [SECONDS]: the row the cursor is on reads TEXT, and the cursor stands right
# after it (a line typed, or a line emptied back to its prompt; blanks at TEXT's end count for
# the cursor only, as a row shows none).
_cursor_line_is() {
    local r c
    read -r r c < <(cursor)
    [ "$(screen_row "$r")" = "${1%"${1##*[! ]}"}" ] && [ "$c" -eq "${#1}" ]
}
wait_line() { _poll "${2:-$E2E_TIMEOUT}" _cursor_line_is "$1" || { _why "the cursor's row never read: $1"; return 1; }; }

# caught_up: every key sent so far has been handled by the line editor. Types a marker (a
# character no test puts on the screen), waits for it to show, and rubs it out again, so the
# line is as it was. Not right after an Esc: that waits a moment for the rest of a sequence,
# and the marker would be that rest.
caught_up() {
    send_text '`'
    _poll "$E2E_TIMEOUT" _screen_has '`' || { _why "the marker typed never showed"; return 1; }
    send_keys BSpace
    _poll "$E2E_TIMEOUT" _screen_lacks '`' || { _why "the marker was not rubbed out"; return 1; }
}

# _stat FILE: sets STAT_STATE, STAT_PGRP and STAT_TPGID (the terminal's foreground group) from a
# /proc/PID/stat; the command name in it may hold anything but ends at the last ")".
_stat() {
    local text
    read -r text <"$1" 2>/dev/null || return 1
    # shellcheck disable=SC2086
    set -- ${text##*) }
    STAT_STATE=$1 STAT_PGRP=$3 STAT_TPGID=$6
}
# _at_rest NAME: the terminal's foreground group holds a program named NAME, and every process
# of the group sleeps: none is half-way through starting another, where a Ctrl-Z would stop the
# child alone.
_at_rest() {
    local pane group p comm found=0
    pane=$(_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}') || return 1
    _stat "/proc/$pane/stat" || return 1
    group=$STAT_TPGID
    [ "$group" -gt 0 ] 2>/dev/null || return 1
    for p in /proc/[0-9]*; do
        _stat "$p/stat" || continue
        [ "$STAT_PGRP" = "$group" ] || continue
        [ "$STAT_STATE" = S ] || return 1
        read -r comm <"$p/comm" 2>/dev/null && [ "$comm" = "$1" ] && found=1
    done
    [ $found = 1 ]
}
# program_at_rest NAME [SECONDS]: a program named NAME holds the terminal and waits (for time to
# pass, or for a key): a Ctrl-Z or Ctrl-C typed now reaches it as a user's would.
program_at_rest() { _poll "${2:-$E2E_TIMEOUT}" _at_rest "$1" || { _why "$1 never held the terminal at rest"; return 1; }; }

# The wrapper around the program writes its exit status to a file: tmux may mark the pane dead
# (its terminal closed) before it has reaped the program, and then knows no status.
_dead() { [ -s "$E2E_TMP/status" ]; }
# exit_status [SECONDS]: prints the program's exit status (128+signal when a signal ended it)
# once it ended; false if it did not.
exit_status() {
    _poll "${1:-$E2E_TIMEOUT}" _dead || return 1
    cat "$E2E_TMP/status"
}
# expect_exit STATUS [SECONDS]
expect_exit() {
    local got
    got=$(exit_status "${2:-$E2E_TIMEOUT}") || { _why "still running"; return 1; }
    [ "$got" = "$1" ] || { _why "exit status $got, expected $1"; return 1; }
}

# Assertions, for use with check or on their own.
assert_eq() { [ "$1" = "$2" ] || { _why "got '$1', expected '$2'"; return 1; }; }
assert_screen_contains() { _screen_has "$1" || { _why "screen lacks: $1"; return 1; }; }
assert_screen_lacks() { _screen_lacks "$1" || { _why "screen shows: $1"; return 1; }; }
assert_row() { assert_eq "$(screen_row "$1")" "$2"; }
assert_cursor() { assert_eq "$(cursor)" "$1 $2"; }

_why() { E2E_WHY=$1; }

# check DESCRIPTION COMMAND...: runs COMMAND, counts and prints the result; on failure shows
# why and the screen.
check() {
    local desc=$1; shift
    E2E_WHY=
    if "$@"; then
        E2E_PASSED=$((E2E_PASSED + 1))
        echo "ok   - $desc"
    else
        E2E_FAILED=$((E2E_FAILED + 1))
        echo "FAIL - $desc${E2E_WHY:+: $E2E_WHY}"
        _show_screen
    fi
}

# What check shows when a step fails: the screen, while there is one.
_show_screen() {
    if [ -n "${E2E_SOCKET:-}" ] && _tmux has-session -t "$E2E_SESSION" 2>/dev/null; then
        echo "---- screen ----"
        screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^/| /'
        echo "----------------"
    fi
}

# finish: the summary line; exit status 1 when anything failed or nothing was checked.
finish() {
    echo "$(basename "$0"): $E2E_PASSED passed, $E2E_FAILED failed"
    [ $E2E_FAILED -eq 0 ] && [ $E2E_PASSED -gt 0 ] && exit 0
    exit 1
}
