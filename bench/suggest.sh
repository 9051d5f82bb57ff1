#!/usr/bin/env bash
# Finding the suggestion at each key over a history file of 100,000 entries (ENTRIES to
# change): a few lines typed one character at a time and taken back, the slowest key of each
# (searching on from the last key's match, as the editor does) and the slowest key searched
# afresh, which is what any key costs at worst; in the CPU time of the search itself, and the
# slowest afresh on the wall clock too (which a busy machine inflates). The goal is under 1 ms
# a key.
#
#   bash bench/suggest.sh            (RUNS=5 by default)
#
# Builds a Release copy of the editor layer in build-bench/ and a small driver that calls the
# suggestion without a terminal. Everything else lives in one folder in /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
ENTRIES=${ENTRIES:-100000}
QUERIES=${QUERIES:-"git commit -m 'fix kestrune|make -j12 release|ssh root@host6|cd ~/src/popup|no such command at all|grep -rn window"}
for tool in cmake g++ python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install $tool)" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kes-bench-suggest.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

echo "== building"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kes_editor >/dev/null
utf8proc=$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' build-bench/CMakeCache.txt)
g++ -std=c++20 -O2 -I. bench/suggest_driver.cpp \
  build-bench/libkes_{editor,terminal,base}.a "$utf8proc" -o "$WORK/driver"

echo "== $ENTRIES entries"
python3 "bench/history_fixture.py" "$WORK/history" "$ENTRIES"
chmod 600 "$WORK/history"
IFS='|' read -r -a queries <<<"$QUERIES"
"$WORK/driver" "$WORK/history" "$RUNS" "${queries[@]}" >"$WORK/ours"

read -r n index_ms <"$WORK/ours"
printf '  median of %s runs, %s entries\n' "$RUNS" "$n"
printf '  %-36s %9s ms\n' "index (the first line of a session)" "$index_ms"
printf '  %-30s %-24s %12s %12s %12s\n' "line typed and taken back" "suggestion for it" "slowest key" "afresh" "(wall)"
worst=0
while IFS=$'\x1f' read -r q found slow fresh wall; do
  printf '  %-30s %-24s %9s us %9s us %9s us\n' "$q" "${found:0:24}" "$slow" "$fresh" "$wall"
  worst=$(awk -v a="$worst" -v b="$slow" -v c="$fresh" 'BEGIN { m = a; if (b > m) m = b; if (c > m) m = c; print m }')
done < <(tail -n +2 "$WORK/ours")
awk -v w="$worst" 'BEGIN { printf "  slowest key of all: %.1f us (goal under 1 ms a key: %s)\n", w, (w < 1000 ? "met" : "NOT met") }'
