#!/usr/bin/env bash
# Builds kestrune (Release) and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run-only
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DKES_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" >/dev/null
# "help" opens the manual pages of this build, installed or not.
mkdir -p build-release/man/man1
cp doc/*.1 build-release/man/man1/
MANPATH="$PWD/build-release/man:$(manpath 2>/dev/null || true)"
export MANPATH
exec ./build-release/kestrune "$@"
