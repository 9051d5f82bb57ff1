#!/usr/bin/env bash
# Runs every fuzz target for a given time and prints, per target, the executions, the rate and
# the crashes (a crash, leak, timeout or out-of-memory input libFuzzer kept). Each target starts
# from its seeds (fuzz/corpus/<target>, never modified) plus what earlier runs found
# (fuzz/corpus-run/<target>); the inputs that broke a target are kept in
# <build>/fuzz-artifacts/<target>/ and their file names printed. Exit status 1 when any target
# crashed or did not run. The targets run side by side, as many at once as there are processors.
#
#   bench/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]      defaults: 60, build-fuzz
#   FUZZ_TARGETS="key_decoder dirdb" bench/fuzz.sh 600  only these targets
#
# At roughly 20,000 to 50,000 executions a second, 10 million executions take 300 to 600 s.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${2:-build-fuzz}
parallel=${JOBS:-$(nproc)}

if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: bench/fuzz.sh [SECONDS_PER_TARGET] [BUILD_DIR]" >&2
  exit 2
fi
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "bench/fuzz.sh: no fuzz targets in fuzz/" >&2
  exit 1
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

run_target() {   # name
  local t=$1 bin=$build/$1_fuzz
  local art=$build/fuzz-artifacts/$t/ work=fuzz/corpus-run/$t
  mkdir -p "$art" "$work" "fuzz/corpus/$t"
  if [ ! -x "$bin" ]; then
    echo "missing $bin (run scripts/fuzz-build.sh $build)" >"$logs/$t.log"
    return
  fi
  # New inputs go to the first corpus folder only, so the committed seeds stay as they are.
  # -timeout: one input taking longer than this is a hang; the outer timeout guards the run.
  timeout --kill-after=10 $((seconds + 60)) \
    "$bin" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$art" -print_final_stats=1 -close_fd_mask=1 >"$logs/$t.log" 2>&1
  echo $? >"$logs/$t.rc"
}

running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if [ $running -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-18s %14s %12s %8s  %s\n' target executions "exec/s" crashes note
for t in "${targets[@]}"; do
  log=$logs/$t.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  rc=$(cat "$logs/$t.rc" 2>/dev/null || echo none)
  found=$(grep -oE 'Test unit written to [^ ]+' "$log" | sed 's/Test unit written to //')
  crashes=$(printf '%s' "$found" | grep -c . || true)
  note=
  if [ "$rc" = none ]; then
    note=$(head -n 1 "$log")
    status=1
  elif [ "$crashes" -gt 0 ] || [ "$rc" != 0 ]; then
    note="exit $rc; $(grep -m1 -E 'property failed|ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error' "$log")"
    status=1
  fi
  printf '%-18s %14s %12s %8s  %s\n' "$t" "${execs:-0}" "${rate:-0}" "$crashes" "$note"
  [ -n "$found" ] && printf '    %s\n' $found
done
[ $status -eq 0 ] && echo "fuzz: ${#targets[@]} passed, 0 failed" || echo "fuzz: some targets FAILED"
exit $status
