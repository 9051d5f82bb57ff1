#!/usr/bin/env bash
# A popup in GNU screen, with and without its alternate screen ("altscreen off", screen's
# default): without one, the popup is drawn over the main screen and, when it closes, its rows
# are cleared and the prompt and the line drawn again; the output above the popup stays.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v screen >/dev/null || skip "GNU screen is not installed (scripts/deps.sh installs it)"

SCREEN_SESSION=kestrune-e2e-$$
SCREEN_PID=
screen_cleanup() {
    [ -n "$SCREEN_PID" ] && kill "$SCREEN_PID" 2>/dev/null
    e2e_cleanup
}
trap screen_cleanup EXIT

# screen_start ALTSCREEN: kestrune in a detached screen of 25x80 with altscreen on or off.
screen_start() {
    [ -n "$SCREEN_PID" ] && { kill "$SCREEN_PID" 2>/dev/null; wait "$SCREEN_PID" 2>/dev/null; }
    printf 'altscreen %s\nstartup_message off\n' "$1" >"$E2E_TMP/screenrc"
    # shellcheck disable=SC2046
    env -i $(e2e_environment) TERM=screen SCREENDIR="$E2E_TMP/screens" \
        screen -c "$E2E_TMP/screenrc" -D -m -S "$SCREEN_SESSION" \
        env -i $(e2e_environment) TERM=screen 'PROMPT=$g' "$KESTRUNE" -q &
    SCREEN_PID=$!
}
_screen() { env SCREENDIR="$E2E_TMP/screens" screen -S "$SCREEN_SESSION" -X "$@"; }
# The screen as text (overrides lib.sh's).
screen() {
    rm -f "$E2E_TMP/hardcopy"
    _screen hardcopy "$E2E_TMP/hardcopy" 2>/dev/null || return 1
    _poll 2 test -e "$E2E_TMP/hardcopy" || return 1
    tr -d '\000' <"$E2E_TMP/hardcopy" | sed 's/[[:space:]]*$//'
}
_show_screen() { echo "---- screen ----"; screen | sed 's/^/| /'; echo "----------------"; }
stuff() { _screen stuff "$1"; }
mkdir -p "$E2E_TMP/screens" && chmod 700 "$E2E_TMP/screens"

# The popup lists the entries in the middle of the screen, far from the left edge.
_popup_shown() { screen | grep -aqE ' {10,}.?echo second'; }
_popup_gone() { ! _popup_shown; }

# Each popup over the line: the key that opens it, its name.
popups=($'\033h' "Alt-H" $'\022' "Ctrl-R")
for alt in off on; do
    for ((i = 0; i < ${#popups[@]}; i += 2)); do
        key=${popups[i]} name="altscreen $alt, ${popups[i + 1]}"
        screen_start "$alt"
        check "$name: the prompt" wait_for_line '>'
        stuff $'echo first\r'
        check "$name: a line runs" wait_for_line 'first'
        stuff $'echo second\r'
        check "$name: another" wait_for_line 'second'
        # Rows enough that the prompt is in the middle, under the popup.
        stuff $'seq 101 103\r'
        check "$name: the prompt goes down" wait_for_line '103'
        stuff 'echo x'
        check "$name: a line is typed" wait_for_line '>echo x'
        stuff $'\001'"$key"
        check "$name: the popup opens" _poll "$E2E_TIMEOUT" _popup_shown
        stuff $'\033'
        check "$name: the prompt and the line are back" wait_for_line '>echo x'
        check "$name: the output above is kept" wait_for_line 'first'
        check "$name: all of it" wait_for_line 'second'
        check "$name: the popup is gone" _poll "$E2E_TIMEOUT" _popup_gone
        stuff $'\001\013exit\r'
    done
done
finish
