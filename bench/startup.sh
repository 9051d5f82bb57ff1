#!/usr/bin/env bash
# Start-up and hand-off cost of kestrune, side by side with dash, in one run:
#
#   bench/startup.sh [path/to/kestrune]
#
#   start-up   kestrune -q -c exit                     against   dash -c exit
#   hand-off   kestrune -q -c true minus the above     against   dash -c 'dash -c true' minus
#              (one line handed to /bin/sh)                      dash -c exit (dash starting dash)
#
# The four commands run side by side in rounds of hyperfine runs; the figures are medians,
# which a busy machine moves less than means. The last lines are the rows (both sides and the ratio) and the peak
# memory of a start-up (/usr/bin/time -v). Needs hyperfine, dash and python3. RUNS to change
# the number of runs (default 1000).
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
RUNS=${RUNS:-1000}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# A plain environment: no options or drive map from the caller's shell.

unset KESTRUNE KESTRUNE_DRIVES EMXSHELL COMSPEC

# -c true ends with the status of the line, -c exit with 0; -i keeps both runs going. The runs
# are split into ROUNDS short runs of all four, so a change in the machine's load reaches every
# side alike; the medians are over the pooled times.
ROUNDS=${ROUNDS:-10}
for round in $(seq "$ROUNDS"); do
  hyperfine -N -i --warmup 20 --runs $(( (RUNS + ROUNDS - 1) / ROUNDS )) --style none \
    --export-json "$work/side-$round.json" \
    -n "kestrune -q -c exit" "$kes -q -c exit" -n "dash -c exit" "dash -c exit" \
    -n "kestrune -q -c true" "$kes -q -c true" -n "dash -c 'dash -c true'" "dash -c 'dash -c true'"
done

rss=-
drss=-
if [ -x /usr/bin/time ]; then
  rss=$( { /usr/bin/time -v "$kes" -q -c exit >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
  drss=$( { /usr/bin/time -v dash -c exit >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}')
fi

python3 - "$rss" "$drss" "$work"/side-*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[3:]:
    for x in json.load(open(path))["results"]:
        times.setdefault(x["command"], []).extend(x["times"])
r = {k: statistics.median(v) * 1000 for k, v in times.items()}
print("medians of %d runs each:" % len(times["dash -c exit"]))
for k, v in r.items():
    print(f"  {k:<26} {v:.3f} ms")
kes_exit, dash_exit = r["kestrune -q -c exit"], r["dash -c exit"]
kes_hand = r["kestrune -q -c true"] - kes_exit
dash_hand = r["dash -c 'dash -c true'"] - dash_exit
def row(name, ours, theirs, what, goal):
    ratio = ours / theirs
    print(f"{name}: kestrune {ours:.3f} ms, {what} {theirs:.3f} ms, ratio {ratio:.2f} "
          f"(goal at most {goal:.2f}: {'met' if ratio <= goal else 'NOT met'})")
print()
row("start-up", kes_exit, dash_exit, "dash -c exit", 1.10)
row("hand-off", kes_hand, dash_hand, "dash starting dash", 1.10)
print(f"peak memory of a start-up: kestrune {sys.argv[1]} KB, dash {sys.argv[2]} KB")
# A busy machine moves the ratio (both sides are timed alike, but a start-up this short feels
# every other process); the load says how busy it was.
print("load average (1, 5, 15 min): " + " ".join(open("/proc/loadavg").read().split()[:3]))
PY
