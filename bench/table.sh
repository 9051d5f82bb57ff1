#!/usr/bin/env bash
# The performance table: one line per row with both sides and the ratio, from the row scripts
# run one after another (each measures its own sides in one run):
#
#   bench/table.sh [startup] [finder] [history] [echo] [suggest] [prompt]   (default: all)
#
#   startup   bench/startup.sh           start-up and hand-off against dash
#   finder    bench/finder.sh            scan against fdfind, lookups against plocate
#   history   bench/history_search.sh    Ctrl-R per keystroke against fzf --filter, and a
#                                        500 MB history line against bash
#   echo      bench/key_echo.py          key echo with the suggestion and the colours on, at a
#                                        100,000-line history, against bash (and the same
#                                        kestrune with both off)
#   suggest   bench/suggest.sh           finding the suggestion per key at 100,000 entries
#   prompt    bench/first_prompt.py      the first prompt on a terminal that never answers the
#                                        title query, against bash
#
# BASELINE=DIR, another source tree (an older commit's worktree, say), is built in its own
# build-bench/ and runs beside this tree's programs in the same runs of every row that has
# something to compare (start-up, the finder's timings, Ctrl-R, key echo); its figure and
# ours over it follow each row's figures.
#
# Builds a Release kestrune and qdx in build-bench/. Each script's own output goes to
# build-bench/table-ROW.log; the table is printed at the end, with the machine's load.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(startup finder history echo suggest prompt)
build="$here/build-bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrune qdx >/dev/null
base="${BASELINE:-}"
base_build=""
if [ -n "$base" ]; then
  base="$(cd "$base" && pwd)"
  base_build="$base/build-bench"
  cmake -S "$base" -B "$base_build" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
  cmake --build "$base_build" -j"$(nproc)" --target kestrune qdx >/dev/null
fi
load() { cut -d' ' -f1-3 /proc/loadavg; }

table=()
for row in "${rows[@]}"; do
  log="$build/table-$row.log"
  echo "== $row (output in $log), load $(load)" >&2
  case $row in
    startup)
      bash "$here/bench/startup.sh" "$build/kestrune" ${base:+"$base_build/kestrune"} >"$log" 2>&1 ||
        { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^(start-up|hand-off|peak memory|kestrune -q -c true)' "$log")
      ;;
    finder)
      bash "$here/bench/finder.sh" "$build/qdx" ${base:+"$base_build/qdx"} >"$log" 2>&1 ||
        { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^(scan|lookup \()' "$log")
      ;;
    history)
      BASELINE="$base" bash "$here/bench/history_search.sh" >"$log" 2>&1 || { table+=("$row: FAILED, see $log"); continue; }
      # The keys' lines end in: ours "ms" fzf's "ms" ratio baseline's "ms". The row is the
      # slowest key against fzf's run for the same query.
      table+=("$(awk '/^  key: "/ {
          ours = $(NF - 6); fzf = $(NF - 4); b = $(NF - 1); r = ours / fzf
          if (r > worst) { worst = r; o = ours; f = fzf; bo = b; q = $0; sub(/^  key: /, "", q); sub(/ +[0-9].*$/, "", q) }
          if (b != "-") { sum += ours; bsum += b }
        }
        END {
          if (f == "") { print "Ctrl-R: no key lines"; exit }
          printf "Ctrl-R per keystroke, 100,000 entries: kestrune %.2f ms, fzf --filter %.2f ms (query %s), ratio %.3f (goal at most 0.50: %s)",
                 o, f, q, worst, worst <= 0.5 ? "met" : "NOT met"
          if (bsum > 0) printf "; all keys together: kestrune %.2f ms, baseline %.2f ms, ratio %.2f (goal at most 1.00: %s)",
                 sum, bsum, sum / bsum, sum <= bsum ? "met" : "NOT met"
          printf "\n"
        }' "$log")")
      table+=("$(grep -E '^long history line' "$log" || echo "long history line: no figures")")
      ;;
    echo)
      python3 "$here/bench/key_echo.py" "$build/kestrune" --history 100000 ${base:+--baseline "$base_build/kestrune"} >"$log" 2>&1 ||
        { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^key echo' "$log")
      ;;
    suggest)
      bash "$here/bench/suggest.sh" >"$log" 2>&1 || { table+=("$row: FAILED, see $log"); continue; }
      table+=("suggestion per key, 100,000 entries: $(sed -n 's/^  slowest key of all: //p' "$log")")
      ;;
    prompt)
      python3 "$here/bench/first_prompt.py" "$build/kestrune" ${base:+"$base_build/kestrune"} >"$log" 2>&1 ||
        { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^first prompt:' "$log")
      ;;
    *) echo "unknown row: $row (startup, finder, history, echo, suggest, prompt)" >&2; exit 2 ;;
  esac
done
echo
echo "== the table (load average at the end: $(load))"
printf '%s\n' "${table[@]}"
