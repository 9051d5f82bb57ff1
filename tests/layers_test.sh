#!/usr/bin/env bash
# Every quoted #include of the program sources must name a header of the file's own layer or of
# a layer it may use, so no call can go back up the layers. Usage: layers_test.sh SOURCE_DIR
set -uo pipefail

# The layers each folder may include, its own among them.
declare -A kMayUse=(
  [base]="base"
  [terminal]="terminal base"
  [editor]="editor terminal base"
  [complete]="complete editor terminal base"
  [finder]="finder base"
  [interp]="interp complete editor finder terminal base"
  [shell]="shell interp complete editor finder terminal base"
  [finder-tool]="finder-tool finder base"
)

# Prints one line per include a layer may not use; fails when there is any.
check_tree() {
  local root=$1 layer file line target bad=0
  for layer in "${!kMayUse[@]}"; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r -d '' file; do
      while IFS= read -r line; do
        target=${line#*\"}
        target=${target%%\"*}
        if [[ " ${kMayUse[$layer]} " != *" ${target%%/*} "* ]]; then
          echo "${file#"$root"/}: #include \"$target\" (the $layer layer may use: ${kMayUse[$layer]})"
          bad=1
        fi
      done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
  done
  return $bad
}

# The check itself must see a violation: a small tree with one allowed include and two that
# are not (up a layer, and across to a layer finder may not use).
self_test() {
  local tmp out
  tmp=$(mktemp -d) || return 1
  mkdir -p "$tmp/editor" "$tmp/finder"
  printf '#include <string>\n#include "terminal/screen.h"\n' >"$tmp/editor/ok.cpp"
  printf '#include "complete/complete.h"\n' >"$tmp/editor/up.cpp"
  printf '  #  include "terminal/keyboard.h"\n' >"$tmp/finder/across.h"
  out=$(check_tree "$tmp")
  local rc=$?
  rm -rf "$tmp"
  if [ $rc -eq 0 ] || [[ $out != *'editor/up.cpp: #include "complete/complete.h"'* ]] ||
     [[ $out != *'finder/across.h: #include "terminal/keyboard.h"'* ]] || [[ $out == *ok.cpp* ]]; then
    echo "the layer check does not report what it should:"
    echo "$out"
    return 1
  fi
}

self_test || exit 1
check_tree "${1:?usage: layers_test.sh SOURCE_DIR}" || exit 1
echo "every include keeps to the layers"
