#!/usr/bin/env bash
# The performance table: one line per row with both sides and the ratio, from the row scripts
# run one after another (each measures its own sides in one run):
#
#   bench/table.sh [startup] [finder] [history]      (default: all three)
#
#   startup   bench/startup.sh           start-up and hand-off against dash
#   finder    bench/finder.sh            scan against fdfind, lookups against plocate
#   history   bench/history_search.sh    Ctrl-R per keystroke against fzf --filter, and a
#                                        500 MB history line against bash
#
# Builds a Release kestrune and qdx in build-bench/. Each script's own output goes to
# build-bench/table-ROW.log; the table is printed at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
rows=("$@")
[ ${#rows[@]} -eq 0 ] && rows=(startup finder history)
build="$here/build-bench"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kestrune qdx >/dev/null

table=()
for row in "${rows[@]}"; do
  log="$build/table-$row.log"
  echo "== $row (output in $log)" >&2
  case $row in
    startup)
      bash "$here/bench/startup.sh" "$build/kestrune" >"$log" 2>&1 || { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^(start-up|hand-off|peak memory)' "$log")
      ;;
    finder)
      bash "$here/bench/finder.sh" "$build/qdx" >"$log" 2>&1 || { table+=("$row: FAILED, see $log"); continue; }
      while IFS= read -r line; do table+=("$line"); done < <(grep -E '^(scan|lookup \()' "$log")
      ;;
    history)
      bash "$here/bench/history_search.sh" >"$log" 2>&1 || { table+=("$row: FAILED, see $log"); continue; }
      # The keys' lines end in: ours "ms" fzf's "ms" ratio. The row is the slowest key
      # against fzf's run for the same query.
      table+=("$(awk '/^  key: "/ {
          ours = $(NF - 4); fzf = $(NF - 2); r = ours / fzf
          if (r > worst) { worst = r; o = ours; f = fzf; q = $0; sub(/^  key: /, "", q); sub(/ +[0-9].*$/, "", q) }
        }
        END {
          if (f == "") { print "Ctrl-R: no key lines"; exit }
          printf "Ctrl-R per keystroke, 100,000 entries: kestrune %.2f ms, fzf --filter %.2f ms (query %s), ratio %.3f (goal at most 0.50: %s)\n",
                 o, f, q, worst, worst <= 0.5 ? "met" : "NOT met"
        }' "$log")")
      table+=("$(grep -E '^long history line' "$log" || echo "long history line: no figures")")
      ;;
    *) echo "unknown row: $row (startup, finder, history)" >&2; exit 2 ;;
  esac
done
echo
echo "== the table"
printf '%s\n' "${table[@]}"
