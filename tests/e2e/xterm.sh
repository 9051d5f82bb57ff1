# Helpers for end-to-end tests that drive kestrune in a stock xterm under Xvfb, for what only
# xterm shows (it sends Alt keys with the eighth bit set, never reflows a wrapped line, answers
# no title query). Sourced after lib.sh; screen() then reads the xterm's screen instead of
# tmux's, so lib.sh's waits and assertions work on it (cursor() does not: xterm cannot say).
#
#   source "$(dirname "$0")/lib.sh"
#   source "$(dirname "$0")/xterm.sh"
#   e2e_init "$@"
#   xterm_init                          # skips with the reason when X cannot start
#   xterm_start -s 24x80 -e 'PROMPT=$g'
#   wait_for '>'
#   xterm_type 'echo hi'; xterm_keys Return
#   check "echo prints its words" wait_for_line 'hi'
#
# Keys go in through the X server (XTEST), as a user's keyboard would send them: xdotool key
# names (Return, BackSpace, Escape, alt+b, ctrl+r). The screen is read with xterm's own
# print-immediate action, bound to a key no keyboard has (F20), which the shell never sees.

XTERM_PID=
XVFB_PID=
XTERM_WINDOW=

xterm_cleanup() {
    [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    e2e_cleanup
}

# Starts an X server of its own, on a display number it picks.
xterm_init() {
    local tool
    for tool in Xvfb xterm xdotool; do
        command -v "$tool" >/dev/null ||
            skip "$tool is not installed (scripts/deps.sh installs xvfb, xterm and xdotool)"
    done
    trap xterm_cleanup EXIT
    : >"$E2E_TMP/display"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$E2E_TMP/display" \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local end=$((SECONDS + 10))
    while [ ! -s "$E2E_TMP/display" ]; do
        kill -0 "$XVFB_PID" 2>/dev/null || skip "X cannot start: $(tail -n 1 "$E2E_TMP/xvfb.log")"
        [ $SECONDS -ge $end ] && skip "X did not start within 10 s"
        sleep 0.05
    done
    export DISPLAY=":$(tr -dc 0-9 <"$E2E_TMP/display")"
}

# xterm_start [-s ROWSxCOLS] [-e KEY=VALUE]... [-d DIR] [-p PROGRAM] [--] [ARGS...]
# Starts PROGRAM (default kestrune) with ARGS (default -q) in a new xterm with stock settings,
# TERM=xterm as xterm sets it. Starting a second one replaces the first.
xterm_start() {
    local rows=24 cols=80 dir=$E2E_DIR program=$KESTRUNE
    local -a extra=()
    _start_options "$@"
    shift "$_START_TAKEN"
    [ $# -eq 0 ] && set -- -q
    if [ -n "$XTERM_PID" ]; then
        kill "$XTERM_PID" 2>/dev/null
        wait "$XTERM_PID" 2>/dev/null
    fi
    XTERM_DUMPS=$E2E_TMP/dumps
    rm -rf "$XTERM_DUMPS" "$E2E_TMP/status" "$E2E_TMP/tty"
    mkdir -p "$XTERM_DUMPS"
    local cmd
    # shellcheck disable=SC2046
    cmd="tty >$(printf '%q' "$E2E_TMP/tty"); cd $(printf '%q' "$dir") && env -i "
    cmd+="$(printf '%q ' $(e2e_environment) TERM=xterm "${extra[@]}" "$program" "$@")"
    cmd+="; echo \$? >$(printf '%q' "$E2E_TMP/status.tmp") && mv $(printf '%q ' "$E2E_TMP/status.tmp" "$E2E_TMP/status")"
    env LANG=C.UTF-8 LC_ALL=C.UTF-8 xterm -geometry "${cols}x${rows}+0+0" \
        -xrm 'XTerm*printFileImmediate: '"$XTERM_DUMPS/screen" \
        -xrm 'XTerm*printAttributes: 0' -xrm 'XTerm*printOptsImmediate: 1' \
        -xrm 'XTerm*VT100.translations: #override <Key>F20: print-immediate()' \
        -e sh -c "$cmd" >"$E2E_TMP/xterm.log" 2>&1 &
    XTERM_PID=$!
    XTERM_WINDOW=$(xdotool search --sync --onlyvisible --pid "$XTERM_PID" 2>/dev/null | head -n 1)
    [ -n "$XTERM_WINDOW" ] || { echo "xterm did not start: $(cat "$E2E_TMP/xterm.log")" >&2; exit 1; }
    xdotool windowfocus --sync "$XTERM_WINDOW"
    _poll 5 test -s "$E2E_TMP/tty" || { echo "the program did not start in the xterm" >&2; exit 1; }
}

# The screen as text, one line per row, trailing blanks removed (overrides lib.sh's).
screen() {
    rm -f "$XTERM_DUMPS"/screen*
    xdotool key F20
    local file tries=0
    while :; do
        file=$(ls "$XTERM_DUMPS"/screen* 2>/dev/null | head -n 1)
        [ -n "$file" ] && [ -s "$file" ] && break
        tries=$((tries + 1))
        [ $tries -gt 200 ] && return 1
        sleep 0.01
    done
    sed 's/[[:space:]]*$//' "$file"
}

# xterm_keys KEY...: xdotool key names, pressed one after the other.
xterm_keys() { xdotool key --delay 20 "$@"; }
# xterm_type TEXT: literal characters.
xterm_type() { xdotool type --delay 5 -- "$1"; }

# The terminal's size as the program sees it: "ROWS COLS".
xterm_tty_size() { stty -F "$(cat "$E2E_TMP/tty")" size; }

# xterm_resize COLS ROWS: the window changes size, as when a user drags its corner; returns
# once the program's terminal has the new size.
xterm_resize() {
    xdotool windowsize --usehints "$XTERM_WINDOW" "$1" "$2"
    _poll 5 _tty_size_is "$2 $1" || { _why "the terminal never became $1x$2"; return 1; }
}
_tty_size_is() { [ "$(xterm_tty_size)" = "$1" ]; }

# What check shows when a step fails (overrides lib.sh's).
_show_screen() {
    [ -n "$XTERM_PID" ] && kill -0 "$XTERM_PID" 2>/dev/null || return 0
    echo "---- screen ----"
    screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^/| /'
    echo "----------------"
}
