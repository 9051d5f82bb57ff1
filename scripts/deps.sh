#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when run as root and missing.
set -euo pipefail
need=(g++ cmake make pkg-config libgtest-dev libvterm-dev tmux man-db)
[ "${1:-}" = "--run-only" ] && need=(g++ cmake make)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing Debian packages: ${missing[*]} (run as root, or: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
fi
