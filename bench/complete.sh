#!/usr/bin/env bash
# Completion benchmark: one Tab in directories of 100,000 and 1,000,000 files (three in four
# beginning with "f"), side by side with bash's `compgen -f f` on the same directory, with the
# peak memory of each.
#
#   bash bench/complete.sh            (RUNS=5 by default; SIZES="100000 1000000")
#
# Builds a Release copy of the core in build-bench/ and a small driver that calls the engine
# with its output on /dev/null. Everything else lives in one folder in /tmp, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZES=${SIZES:-"100000 1000000"}
for tool in bash cmake g++ /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kes-bench-complete.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

echo "== building"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kes_core >/dev/null
g++ -std=c++20 -O2 -I. bench/complete_driver.cpp build-bench/libkes_core.a build-bench/libkes_finder.a \
  build-bench/libkes_base.a -o "$WORK/driver"

peak_kb() {  # peak resident memory of a command, in kB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}

bash_tab_ms() {  # median time of compgen -f f in the current directory
  bash -c 'TIMEFORMAT=%R; for i in $(seq '"$RUNS"'); do { time compgen -f f >/dev/null; } 2>&1; done' |
    sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]*1000}'
}

for n in $SIZES; do
  dir=$WORK/d$n
  mkdir "$dir"
  echo "== $n files in $dir"
  "$WORK/driver" make "$dir" "$n"
  sync
  (cd "$dir" && compgen -f f >/dev/null; ls -f >/dev/null)   # warm the directory cache
  kes_tab=$("$WORK/driver" tab "$dir" f "$RUNS" 2>&1)
  kes_list=$("$WORK/driver" list "$dir" f "$RUNS" 2>&1)
  kes_mem=$(peak_kb "$WORK/driver" tab "$dir" f 1)
  kes_list_mem=$(peak_kb "$WORK/driver" list "$dir" f 1)
  bash_ms=$(cd "$dir" && bash_tab_ms)
  bash_mem=$(cd "$dir" && peak_kb bash -c 'compgen -f f >/dev/null')
  printf '  kestrune plain Tab          %s, peak %s kB\n' "$kes_tab" "$kes_mem"
  printf '  kestrune read+filter+sort   %s, peak %s kB (cycling and popup modes)\n' "$kes_list" "$kes_list_mem"
  printf '  bash compgen -f f           %s ms per Tab (median of %s), peak %s kB\n' "$bash_ms" "$RUNS" "$bash_mem"
  rm -rf "$dir"
done
