#!/usr/bin/env bash
# Ctrl-R benchmark on a history file of 100,000 entries (ENTRIES to change): opening the search
# and every key of a few queries typed one character at a time (and taken back), side by side
# with `fzf --filter --exact` on the same file and the same queries. fzf has no incremental
# filter, so each of its figures is a whole run: start, read the file, filter. The ratio is
# fzf's time over ours.
#
#   bash bench/history_search.sh            (RUNS=5 by default)
#
# Builds a Release copy of the core in build-bench/ and a small driver that calls the search
# without a terminal. Everything else lives in one folder in /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
ENTRIES=${ENTRIES:-100000}
QUERIES=${QUERIES:-"git commit|make -j|ssh ro|/ETC/"}
for tool in cmake g++ python3 fzf; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install $tool)" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kes-bench-history.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

echo "== building"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kes_editor >/dev/null
utf8proc=$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' build-bench/CMakeCache.txt)
g++ -std=c++20 -O2 -I. bench/history_search_driver.cpp \
  build-bench/libkes_{editor,terminal,base}.a "$utf8proc" -o "$WORK/driver"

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
printf '  %-24s %10s %12s %12s %8s\n' "median of $RUNS" "matches" "kestrune" "fzf" "ratio"
printf '  %-24s %10s %9s ms %12s\n' "read the file" "$n" "$read_ms" ""
printf '  %-24s %10s %9s ms %9s ms %8s\n' "open (empty query)" "$n" "$open_ms" "$fzf_open" "$(ratio "$open_ms" "$fzf_open")"
tail -n +2 "$WORK/ours" | while IFS=$'\x1f' read -r q count ms; do
  q=${q#\"}
  q=${q%\"}
  f=$(fzf_ms "$q")
  printf '  %-24s %10s %9s ms %9s ms %8s\n' "key: \"$q\"" "$count" "$ms" "$f" "$(ratio "$ms" "$f")"
done
printf '  %-24s %10s %9s ms\n' "slowest key of a run" "" "$worst_ms"
awk -v o="$open_ms" -v w="$worst_ms" 'BEGIN { g = (o < 10 && w < 10) ? "met" : "NOT met"; printf "  goal (open and every key under 10 ms): %s\n", g }'
