#!/usr/bin/env bash
# Builds kestrune (Release) and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run-only
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" >/dev/null
exec ./build-release/kestrune "$@"
