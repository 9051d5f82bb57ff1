#!/usr/bin/env bash
# Completion benchmark. First the command word: a session's first Tab, which reads every
# PATH directory of this machine, and the later ones, against bash's `compgen -c`. Then
# directories of 100,000 and 1,000,000 files (three in four beginning
# with "f"): the first Tab on "f", and the usual next one (the user types a letter after what
# the first Tab inserted and presses Tab again), side by side with bash's `compgen -f` on the
# same words, with the peak memory of each. The directory is left alone for a few seconds
# after it is made, as a real one would be: a directory changed within the last two seconds is
# read again on every Tab.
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
cmake --build build-bench -j"$(nproc)" --target kes_shell >/dev/null
# The layers from the top down.
utf8proc=$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' build-bench/CMakeCache.txt)
g++ -std=c++20 -O2 -I. bench/complete_driver.cpp \
  build-bench/libkes_{shell,interp,complete,editor,finder,terminal,base}.a "$utf8proc" -pthread -o "$WORK/driver"

peak_kb() {  # peak resident memory of a command, in kB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ {print $2}'
}

bash_tab_ms() {  # median time of compgen -f WORD in the current directory
  bash -c 'TIMEFORMAT=%R; for i in $(seq '"$RUNS"'); do { time compgen -f "$1" >/dev/null; } 2>&1; done' _ "$1" |
    sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]*1000}'
}

row() {  # label, first ms, repeat ms, peak kB
  printf '  %-30s %9s ms %9s ms %10s kB\n' "$1" "$2" "$3" "$4"
}

echo "== the command word, every PATH directory (PATH has $(tr ':' '\n' <<<"$PATH" | wc -l) entries)"
(cd "$WORK" && compgen -c >/dev/null)   # warm the directory cache for both
read -r cmd_first cmd_repeat cmd_n _ < <("$WORK/driver" commands "$WORK" "" "$RUNS" 2>&1)
bash_cmd=$(cd "$WORK" && bash -c 'TIMEFORMAT=%R; for i in $(seq '"$RUNS"'); do { time compgen -c >/dev/null; } 2>&1; done' |
  sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]*1000}')
printf '  %-30s %12s %12s\n' "median of $RUNS" "first Tab" "later Tab"
printf '  %-30s %9s ms %9s ms\n' "kestrune, $cmd_n programs" "$cmd_first" "$cmd_repeat"
printf '  %-30s %9s ms %12s\n' "bash compgen -c" "$bash_cmd" "(no cache)"

for n in $SIZES; do
  dir=$WORK/d$n
  mkdir "$dir"
  echo "== $n files in $dir"
  "$WORK/driver" make "$dir" "$n"
  sync
  (cd "$dir" && compgen -f f >/dev/null; ls -f >/dev/null)   # warm the directory cache
  sleep 3
  read -r tab_first tab_repeat _ _ < <("$WORK/driver" tab "$dir" f "$RUNS" 2>&1)
  read -r list_first list_repeat list_n list_again < <("$WORK/driver" list "$dir" f "$RUNS" 2>&1)
  tab_mem=$(peak_kb "$WORK/driver" tab "$dir" f 1)
  list_mem=$(peak_kb "$WORK/driver" list "$dir" f 1)
  # What the first plain Tab leaves of the word, for bash's second Tab.
  again=$( (cd "$dir" && compgen -f f) | awk 'NR==1 {p=$0; next} {while (index($0, p) != 1) p=substr(p, 1, length(p)-1)} END {print p}')1
  bash_first=$(cd "$dir" && bash_tab_ms f)
  bash_repeat=$(cd "$dir" && bash_tab_ms "$again")
  bash_mem=$(cd "$dir" && peak_kb bash -c 'compgen -f f >/dev/null; compgen -f "$1" >/dev/null' _ "$again")
  printf '  %-30s %12s %12s %13s\n' "median of $RUNS" "first Tab" "next Tab" "peak memory"
  row "kestrune plain Tab" "$tab_first" "$tab_repeat" "$tab_mem"
  row "kestrune read+filter+sort" "$list_first" "$list_repeat" "$list_mem"
  row "bash compgen -f f, $again" "$bash_first" "$bash_repeat" "$bash_mem"
  echo "  (cycling and popup modes read, filter and sort $list_n names, then $list_again)"
  rm -rf "$dir"
done
