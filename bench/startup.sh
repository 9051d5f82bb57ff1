#!/usr/bin/env bash
# Start-up and hand-off cost of kestrune, side by side with dash (and with another kestrune, a
# baseline, when one is given), in one run:
#
#   bench/startup.sh [path/to/kestrune] [path/to/baseline/kestrune]
#
#   start-up   kestrune -q -c exit                     against   dash -c exit
#   hand-off   kestrune -q -c true minus the above     against   dash -c 'dash -c true' minus
#              (one line handed to /bin/sh)                      dash -c exit (dash starting dash)
#
# Every program runs from a copy in one temporary folder, as an installed one would: the file
# a linker has just written lies in the page cache in small pieces, which costs each start of
# it about 0.08 ms more than a copy of the same bytes.
#
# All commands run side by side in rounds (bench/spawn_times.py): each round starts each of
# them once, in turning order. The figures are medians of the CPU time of each start (what the
# kernel counts for the program and the processes it waited for), which the machine's load
# hardly moves, and beside them the medians of the wall clock, which on a busy machine is
# mostly the wait for a processor. The last lines are the rows (both sides and the ratio), the
# peak memory of a start-up (/usr/bin/time -v) and the load. RUNS to change the number of
# starts of each command (default 2000).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kes="${1:-}"
base="${2:-}"
[ -n "$kes" ] && kes="$(cd "$(dirname "$kes")" && pwd)/$(basename "$kes")"
[ -n "$base" ] && base="$(cd "$(dirname "$base")" && pwd)/$(basename "$base")"
if [ -z "$kes" ]; then
  build="$here/build-bench"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target kestrune >/dev/null
  kes="$build/kestrune"
fi
command -v dash >/dev/null || { echo "dash is not installed" >&2; exit 1; }
RUNS=${RUNS:-2000}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cp "$kes" "$work/bin/kestrune"
cp "$(command -v dash)" "$work/bin/dash"
[ -n "$base" ] && cp "$base" "$work/bin/baseline"
cd "$work"
# A plain environment: no options or drive map from the caller's shell.
unset KESTRUNE KESTRUNE_DRIVES EMXSHELL COMSPEC

b="$work/bin"
sides=("kestrune -q -c exit=$b/kestrune -q -c exit" "dash -c exit=$b/dash -c exit"
       "kestrune -q -c true=$b/kestrune -q -c true" "dash -c 'dash -c true'=$b/dash -c '$b/dash -c true'")
if [ -n "$base" ]; then
  sides+=("baseline -q -c exit=$b/baseline -q -c exit" "baseline -q -c true=$b/baseline -q -c true")
fi
python3 "$here/bench/spawn_times.py" "$RUNS" "$work/times.json" "${sides[@]}"

peak() { { /usr/bin/time -v "$@" >/dev/null; } 2>&1 | awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}'; }
rss=- drss=- brss=-
if [ -x /usr/bin/time ]; then
  rss=$(peak "$b/kestrune" -q -c exit)
  drss=$(peak "$b/dash" -c exit)
  [ -n "$base" ] && brss=$(peak "$b/baseline" -q -c exit)
fi

python3 - "$work/times.json" "$rss" "$drss" "$brss" <<'PY'
import json, statistics, sys
times = json.load(open(sys.argv[1]))
cpu = {k: statistics.median(v) * 1000 for k, v in times["cpu"].items()}
wall = {k: statistics.median(v) * 1000 for k, v in times["wall"].items()}
print("medians of %d starts each, CPU time and wall clock:" % len(times["cpu"]["dash -c exit"]))
for k in cpu:
    print(f"  {k:<26} {cpu[k]:7.3f} ms CPU {wall[k]:7.3f} ms wall")
def hand(m, name):
    return m[name + " -q -c true"] - m[name + " -q -c exit"]
dash_hand = {m: d["dash -c 'dash -c true'"] - d["dash -c exit"] for m, d in (("cpu", cpu), ("wall", wall))}
def row(name, ours, theirs, ours_wall, theirs_wall, what, goal):
    ratio = ours / theirs
    print(f"{name}: kestrune {ours:.3f} ms, {what} {theirs:.3f} ms, ratio {ratio:.2f} "
          f"(goal at most {goal:.2f}: {'met' if ratio <= goal else 'NOT met'}; CPU time; "
          f"wall clock {ours_wall:.3f} and {theirs_wall:.3f} ms, ratio {ours_wall / theirs_wall:.2f})")
print()
row("start-up", cpu["kestrune -q -c exit"], cpu["dash -c exit"],
    wall["kestrune -q -c exit"], wall["dash -c exit"], "dash -c exit", 1.10)
row("hand-off", hand(cpu, "kestrune"), dash_hand["cpu"], hand(wall, "kestrune"), dash_hand["wall"],
    "dash starting dash", 1.10)
if "baseline -q -c exit" in cpu:
    # The hand-off alone is a difference of two starts: a cheaper "exit" makes it look dearer.
    # Against the baseline the whole start that hands a line on is compared too.
    for label, ours, theirs in (
            ("start-up against the baseline", cpu["kestrune -q -c exit"], cpu["baseline -q -c exit"]),
            ("hand-off against the baseline", hand(cpu, "kestrune"), hand(cpu, "baseline")),
            ("kestrune -q -c true against the baseline (start to end)", cpu["kestrune -q -c true"],
             cpu["baseline -q -c true"])):
        print(f"{label}: kestrune {ours:.3f} ms, baseline {theirs:.3f} ms, "
              f"ratio {ours / theirs:.2f} (goal at most 1.00: {'met' if ours <= theirs else 'NOT met'}; CPU time)")
base_rss = f", baseline {sys.argv[4]} KB" if sys.argv[4] != "-" else ""
print(f"peak memory of a start-up: kestrune {sys.argv[2]} KB, dash {sys.argv[3]} KB{base_rss}")
# A busy machine moves the wall clock most (both sides are timed alike, but a start-up this
# short feels every other process); the load says how busy it was.
print("load average (1, 5, 15 min): " + " ".join(open("/proc/loadavg").read().split()[:3]))
PY
