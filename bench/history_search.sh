#!/usr/bin/env bash
# Ctrl-R benchmark on a history file of 100,000 entries (ENTRIES to change): opening the search
# and every key of a few queries typed one character at a time (and taken back), side by side
# with `fzf --filter --exact` on the same file and the same queries. fzf has no incremental
# filter, so each of its figures is a whole run: start, read the file, filter. The ratio is
# fzf's time over ours.
#
# Then a history file that holds one line of LONG_MB MB (500 by default) between two entries:
# the time and peak memory (/usr/bin/time -v) of the shell's start-up and of two searches,
# beside bash reading the same file at its start-up.
#
#   bash bench/history_search.sh            (RUNS=5 by default)
#
# With BASELINE=DIR (another source tree, built in its own build-bench), the same queries are
# typed into that tree's search too, in the same run, and each key's figure stands beside ours.
#
# Builds a Release copy of the core in build-bench/ and a small driver that calls the search
# without a terminal. Everything else lives in one folder in /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
ENTRIES=${ENTRIES:-100000}
LONG_MB=${LONG_MB:-500}
QUERIES=${QUERIES:-"git commit|make -j|ssh ro|/ETC/"}
for tool in cmake g++ python3 fzf bash script /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install $tool)" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kes-bench-history.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

echo "== building"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kes_editor kestrune >/dev/null
utf8proc=$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' build-bench/CMakeCache.txt)
g++ -std=c++20 -O2 -I. bench/history_search_driver.cpp \
  build-bench/libkes_{editor,terminal,base}.a "$utf8proc" -o "$WORK/driver"
if [ -n "${BASELINE:-}" ]; then
  cmake -S "$BASELINE" -B "$BASELINE/build-bench" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
  cmake --build "$BASELINE/build-bench" -j"$(nproc)" --target kes_editor >/dev/null
  g++ -std=c++20 -O2 -I"$BASELINE" "$BASELINE/bench/history_search_driver.cpp" \
    "$BASELINE"/build-bench/libkes_{editor,terminal,base}.a "$utf8proc" -o "$WORK/base-driver"
fi

echo "== $ENTRIES entries"
python3 - "$WORK/history" "$ENTRIES" <<'PY'
import random, sys
random.seed(14)
path, n = sys.argv[1], int(sys.argv[2])
cmds = ["git commit -m 'fix %s'", "git checkout %s", "make -j%d %s", "ls -la /etc/%s", "cd ~/src/%s",
        "ssh root@host%d", "grep -rn %s .", "vim src/%s.cpp", "docker run --rm %s", "cat /var/log/%s",
        "find . -name '*.%s'", "python3 tools/%s.py --verbose", "echo $PATH | tr : '\\n' | grep %s"]
words = ["alpha", "beta", "gamma", "delta", "kestrune", "editor", "history", "popup", "window", "line",
         "main", "test", "build", "release", "cache", "Makefile", "README", "config", "nginx", "syslog"]
with open(path, "w") as f:
    for i in range(n):
        c = random.choice(cmds)
        args = tuple(random.randint(1, 64) if p == "%d" else random.choice(words) + str(random.randint(0, 999))
                     for p in [c[j:j + 2] for j in range(len(c) - 1) if c[j] == "%"])
        f.write(c % args + "\n")
PY
IFS='|' read -r -a queries <<<"$QUERIES"
"$WORK/driver" "$WORK/history" "$RUNS" "${queries[@]}" >"$WORK/ours"
# The baseline's run right after ours, on the same file: its figure for each key, in order.
: >"$WORK/base-keys"
if [ -n "${BASELINE:-}" ]; then
  "$WORK/base-driver" "$WORK/history" "$RUNS" "${queries[@]}" >"$WORK/base"
  tail -n +2 "$WORK/base" | awk -F'\x1f' '{print $3}' >"$WORK/base-keys"
fi

fzf_ms() {  # median ms of fzf --filter=QUERY --exact on the file
  local q=$1 i t0 t1
  for i in $(seq "$RUNS"); do
    t0=$(date +%s%N)
    fzf --filter="$q" --exact <"$WORK/history" >/dev/null || true
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
  done | sort -n | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]/1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.0fx", b / a; else print "-" }'; }

read -r n read_ms open_ms worst_ms <"$WORK/ours"
fzf_open=$(fzf_ms "")
printf '  %-24s %10s %12s %12s %8s %12s\n' "median of $RUNS" "matches" "kestrune" "fzf" "ratio" "baseline"
printf '  %-24s %10s %9s ms %12s\n' "read the file" "$n" "$read_ms" ""
printf '  %-24s %10s %9s ms %9s ms %8s\n' "open (empty query)" "$n" "$open_ms" "$fzf_open" "$(ratio "$open_ms" "$fzf_open")"
tail -n +2 "$WORK/ours" | paste -d $'\x1f' - "$WORK/base-keys" | while IFS=$'\x1f' read -r q count ms base; do
  q=${q#\"}
  q=${q%\"}
  f=$(fzf_ms "$q")
  printf '  %-24s %10s %9s ms %9s ms %8s %9s ms\n' "key: \"$q\"" "$count" "$ms" "$f" "$(ratio "$ms" "$f")" "${base:--}"
done
printf '  %-24s %10s %9s ms\n' "slowest key of a run" "" "$worst_ms"
awk -v o="$open_ms" -v w="$worst_ms" 'BEGIN { g = (o < 10 && w < 10) ? "met" : "NOT met"; printf "  goal (open and every key under 10 ms): %s\n", g }'

echo "== a $LONG_MB MB line in the history file"
{
  echo 'echo before'
  head -c $((LONG_MB << 20)) /dev/zero | tr '\0' x
  echo
  echo 'echo after'
} >"$WORK/long"
peak_mb() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }
wall_ms() {  # h:mm:ss.ss or m:ss.ss
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.0f", s * 1000 }' "$1"
}
# The shell at a terminal (script gives it one): it reads the newest entries, then ends.
script -qec "/usr/bin/time -v -o '$WORK/start.time' env KESTRUNE_HISTFILE='$WORK/long' \
  build-bench/kestrune -q -x exit" /dev/null >/dev/null
# The same reading code without the terminal, timed step by step.
/usr/bin/time -v -o "$WORK/search.time" "$WORK/driver" --saved "$WORK/long" >"$WORK/search"
read -r load_ms first_ms next_ms loaded found <"$WORK/search"
# bash reads its whole history file at start-up; a copy, as it writes the file when it ends.
cp "$WORK/long" "$WORK/long.bash"
echo exit | HISTFILE="$WORK/long.bash" /usr/bin/time -v -o "$WORK/bash.time" bash --norc -i >/dev/null 2>&1
start_ms=$(wall_ms "$WORK/start.time")
start_mb=$(peak_mb "$WORK/start.time")
search_mb=$(peak_mb "$WORK/search.time")
bash_ms=$(wall_ms "$WORK/bash.time")
bash_mb=$(peak_mb "$WORK/bash.time")
printf '  %-46s %12s %14s\n' "$LONG_MB MB line between two entries" "time" "peak memory"
printf '  %-46s %9s ms %11s MB\n' "kestrune start-up at a terminal, whole run" "$start_ms" "$start_mb"
printf '  %-46s %9s ms %11s MB\n' "kestrune reading the newest $loaded at start-up" "$load_ms" "$search_mb"
printf '  %-46s %9s ms %11s\n' "kestrune first Ctrl-R ($found entries)" "$first_ms" "(same run)"
printf '  %-46s %9s ms %11s\n' "kestrune next Ctrl-R" "$next_ms" "(same run)"
printf '  %-46s %9s ms %11s MB\n' "bash start-up, whole run" "$bash_ms" "$bash_mb"
awk -v a="$start_mb" -v b="$search_mb" \
  'BEGIN { g = (a < 16 && b < 16) ? "met" : "NOT met"; printf "  goal (the long line is never held: peak under 16 MB): %s\n", g }'
printf 'long history line (%s MB): kestrune peak %s MB (start-up %s ms, first Ctrl-R %s ms, next %s ms), bash peak %s MB (start-up %s ms)\n' \
  "$LONG_MB" "$(awk -v a="$start_mb" -v b="$search_mb" 'BEGIN { print (a > b ? a : b) }')" "$start_ms" "$first_ms" "$next_ms" \
  "$bash_mb" "$bash_ms"
