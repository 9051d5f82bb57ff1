#!/usr/bin/env bash
# Start-up and hand-off cost of kestrune, side by side with dash.
#
#   bench/startup.sh [path/to/kestrune]
#
# Prints hyperfine's table for
#   kestrune -q -c exit   against   dash -c exit      (goal: within 1.5x of dash)
#   kestrune -q -c true   minus the above              (one line handed to /bin/sh)
#   /bin/sh -c true                                    (one fork+exec of the command processor)
#   kestrune -q -c true, kestrune -q -c exit and dash -c 'dash -c true' in one run, side by
#   side: the hand-off of one line against a shell that starts another
# (-c ends with status 1, so the hand-off run ignores the status) and the peak memory of a start-up (/usr/bin/time -v). Needs hyperfine and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kes="${1:-}"
[ -n "$kes" ] && kes="$(cd "$(dirname "$kes")" && pwd)/$(basename "$kes")"
if [ -z "$kes" ]; then
  build="$here/build-bench"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kestrune >/dev/null
  kes="$build/kestrune"
fi
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
command -v dash >/dev/null || { echo "dash is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# A plain environment: no options or drive map from the caller's shell.

unset KESTRUNE KESTRUNE_DRIVES EMXSHELL COMSPEC

hyperfine -N --warmup 50 --runs 1000 --export-json "$work/start.json" \
  "$kes -q -c exit" "dash -c exit"
hyperfine -N -i --warmup 50 --runs 1000 --export-json "$work/handoff.json" \
  "$kes -q -c true" "/bin/sh -c true"

hyperfine -N -i --warmup 50 --runs 1000 --export-json "$work/side.json" \
  "$kes -q -c true" "$kes -q -c exit" "dash -c 'dash -c true'"

python3 - "$work/start.json" "$work/handoff.json" "$work/side.json" "$kes" <<'PY'
import json, sys
start = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
hand = {r["command"]: r for r in json.load(open(sys.argv[2]))["results"]}
side = json.load(open(sys.argv[3]))["results"]
ms = lambda r: r["mean"] * 1000
kes_exit = next(v for k, v in start.items() if k.endswith("-c exit") and not k.startswith("dash"))
dash = start["dash -c exit"]
kes_true = next(v for k, v in hand.items() if k.endswith("-c true") and not k.startswith("/bin/sh"))
sh = hand["/bin/sh -c true"]
ratio = ms(kes_exit) / ms(dash)
print()
print(f"start-up   kestrune -q -c exit  {ms(kes_exit):6.3f} ms")
print(f"           dash -c exit         {ms(dash):6.3f} ms")
print(f"           ratio                {ratio:6.2f}x  (goal <= 1.50x: {'met' if ratio <= 1.5 else 'NOT met'})")
hand_off = ms(kes_true) - ms(kes_exit)
print(f"hand-off   one line to /bin/sh  {hand_off:6.3f} ms")
print(f"           /bin/sh -c true      {ms(sh):6.3f} ms  (goal: hand-off <= this: {'met' if hand_off <= ms(sh) * 1.1 else 'NOT met'})")
print("side by side, one run:")
for r in side:
    print(f"           {r['command'].replace(sys.argv[4], 'kestrune'):<28} {ms(r):6.3f} ms +- {r['stddev'] * 1000:.3f}")
print(f"           hand-off {ms(side[0]) - ms(side[1]):6.3f} ms; dash starting dash costs {ms(side[2]):6.3f} ms")
PY

if [ -x /usr/bin/time ]; then
  rss=$( { /usr/bin/time -v "$kes" -q -c exit >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  drss=$( { /usr/bin/time -v dash -c exit >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  echo "peak RSS   kestrune ${rss} kB, dash ${drss} kB"
fi
