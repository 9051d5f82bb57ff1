#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root and missing.
#   deps.sh             build, tests and fuzzing
#   deps.sh --run-only  just what building the programs needs (and man, for "help")
# Only missing packages are installed, after a single apt-get update. Without root, missing
# packages the build needs are an error; missing fuzzing packages only a note.
set -euo pipefail
# bash-completion, zsh and fish: the other shells' use of the finder is tested in each;
# dpkg-dev and lintian: the Debian package is made and checked; xvfb, xterm and xdotool: what
# only a stock xterm shows is tested in one under Xvfb; screen: popups without an alternate screen.
need=(g++ cmake make pkg-config libutf8proc-dev libgtest-dev libvterm-dev tmux man-db clang-format-14
    bash-completion zsh fish dpkg-dev lintian xvfb xterm xdotool screen)
optional=(clang-14 libclang-rt-14-dev)
if [ "${1:-}" = "--run-only" ]; then
  need=(g++ cmake make libutf8proc-dev)
  optional=(man-db)
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${need[@]}" "${optional[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  apt-get update -qq </dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
  exit 0
fi

required_missing=()
for p in "${missing[@]}"; do
  for q in "${need[@]}"; do [ "$p" = "$q" ] && required_missing+=("$p"); done
done
if [ ${#required_missing[@]} -gt 0 ]; then
  echo "Missing Debian packages: ${required_missing[*]} (run as root, or: sudo apt-get install ${missing[*]})" >&2
  exit 1
fi
echo "Note: optional packages missing: ${missing[*]} (fuzzing, or man for \"help\"; sudo apt-get install ${missing[*]})" >&2
