#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, once in an optimised build and
# once under AddressSanitizer and UndefinedBehaviorSanitizer; then, when clang-14 is there, a
# short run of every fuzz target over its seed corpus.
#
#   scripts/test.sh            everything
#   scripts/test.sh release    one variant (format, release, asan or fuzz)
#
# Environment: JOBS (default: the number of processors), CTEST_ARGS (extra ctest arguments,
# e.g. "-L unit" or "-R Smoke"), FUZZ_SECONDS (per target in the smoke run, default 10).
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh || exit 1

# Builds and tests alike use one job per processor: the interactive tests wait for what the
# shell does, and more of them at once only starve the shells they wait for.
jobs=${JOBS:-$(nproc)}
variants=("$@")
[ ${#variants[@]} -eq 0 ] && variants=(format release asan fuzz)

# The test programs must not inherit a terminal or the caller's shell configuration.
exec </dev/null
unset KESTRUNE KESTRUNE_DRIVES PROMPT NO_COLOR

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

results=()
status=0
record() {   # name, exit code
  if [ "$2" -eq 0 ]; then results+=("$1: ok"); else results+=("$1: FAILED"); status=1; fi
}

run_variant() {
  local variant=$1 dir=build-test-$1
  local -a flags=(-DKES_WERROR=ON -DCMAKE_BUILD_TYPE=Release)
  [ "$variant" = asan ] && flags+=(-DKES_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  echo "== $variant: build"
  if ! cmake -S . -B "$dir" "${flags[@]}" >/dev/null || ! cmake --build "$dir" -j"$jobs"; then
    record "$variant build" 1
    return
  fi
  record "$variant build" 0
  echo "== $variant: tests"
  # shellcheck disable=SC2086
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 120 ${CTEST_ARGS:-}
  record "$variant tests" $?
}

run_fuzz() {
  if ! command -v clang++-14 >/dev/null || [ ! -f fuzz/CMakeLists.txt ]; then
    echo "== fuzz: skipped (needs clang++-14 and fuzz/)"
    return
  fi
  echo "== fuzz: build"
  if ! bash scripts/fuzz-build.sh build-fuzz >/dev/null; then
    record "fuzz build" 1
    return
  fi
  record "fuzz build" 0
  echo "== fuzz: smoke run, ${FUZZ_SECONDS:-10} s per target"
  bash bench/fuzz.sh "${FUZZ_SECONDS:-10}" build-fuzz
  record "fuzz smoke run" $?
}

for v in "${variants[@]}"; do
  case $v in
    format)
      echo "== format"
      bash scripts/check-format.sh
      record "format" $?
      ;;
    release | asan) run_variant "$v" ;;
    fuzz) run_fuzz ;;
    *) echo "unknown variant: $v (format, release, asan, fuzz)" >&2; exit 2 ;;
  esac
done

echo "== summary"
printf '   %s\n' "${results[@]}"
[ $status -eq 0 ] && echo "All passed." || echo "Some steps FAILED."
exit $status
