#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 into DIR (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}
command -v "$cxx" >/dev/null || { echo "$cxx not found (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 1; }
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKES_FUZZ=ON -DKES_TESTS=OFF >/dev/null
cmake --build "$dir" --target fuzz_targets -j"${JOBS:-$(nproc)}"
