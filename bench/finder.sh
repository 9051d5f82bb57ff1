#!/usr/bin/env bash
# Directory finder benchmark: the scan of a synthetic tree of about 200,000 directories and
# the lookup of a name in a 1,000,000-line database, each side by side with the usual tools
# (find, fdfind, plocate's updatedb; grep, plocate), with the peak memory of every command;
# and a lookup whose 1,000 matches are all gone, taken out of a 1,000,000-line database.
#
#   bash bench/finder.sh [QDX]      (default: build/qdx; its build folder holds the libraries
#                                    the small driver bench/finder_driver.cpp is linked with)
#
# The lookup runs twice: through the index beside the database (which the driver writes, as a
# scan would), and with no index, reading every line.
# Output goes to a pipe, never /dev/null: grep stops at its first match when it writes there.
# Everything lives under one temporary folder in /tmp, removed at the end.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin  # plocate-build
QDX=$(readlink -f "${1:-build/qdx}")
RUNS=${RUNS:-5}
BUILD=$(dirname "$QDX")
for tool in hyperfine fdfind plocate updatedb plocate-build python3 g++; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
WORK=$(mktemp -d /tmp/kes-bench-finder.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
T=$WORK/tree
D=$WORK/db
R=$WORK/removal
mkdir -p "$T" "$D" "$R" "$WORK/cache"
SRC=$(cd "$(dirname "$0")/.." && pwd)
g++ -std=c++20 -O2 -I"$SRC" "$SRC/bench/finder_driver.cpp" "$BUILD"/libkes_{finder,base}.a \
  "$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' "$BUILD/CMakeCache.txt")" -pthread -o "$WORK/driver"

echo "== building the tree and the database in $WORK"
python3 - "$T" "$D/QDX_DAT" "$R/QDX_DAT.orig" <<'PY'
import os, random, sys
tree, db, removal = sys.argv[1], sys.argv[2], sys.argv[3]
rnd = random.Random(7)
words = ["src", "lib", "include", "doc", "test", "build", "tools", "share", "bin", "data",
         "module", "project", "assets", "cache", "config", "local", "plugin", "vendor"]
def name():
    return rnd.choice(words) + str(rnd.randrange(1000))
# About 200,000 directories: 24 x 24 x 24 x 14, with intermediate levels.
count = 0
for a in range(24):
    pa = os.path.join(tree, "top%02d" % a); os.mkdir(pa); count += 1
    for b in range(24):
        pb = os.path.join(pa, name() + "_%d" % b); os.mkdir(pb); count += 1
        for c in range(24):
            pc = os.path.join(pb, name() + "_%d" % c); os.mkdir(pc); count += 1
            for d in range(14):
                os.mkdir(os.path.join(pc, "needle" if rnd.random() < 0.0005 else name() + "_%d" % d))
                count += 1
print("directories:", count)
# 1,000,000 lines, a few of them ending in the name looked up. Those directories are made:
# a lookup takes the matches that are gone out of the database.
with open(db, "w") as f:
    for i in range(1000000):
        depth = rnd.randrange(2, 8)
        parts = [name() for _ in range(depth)]
        if rnd.random() < 0.0001:
            parts[-1] = "needle"
            os.makedirs(os.path.join(os.path.dirname(db), *parts), exist_ok=True)
        f.write("/" + "/".join(parts) + "\n")
print("database bytes:", os.path.getsize(db))
# The same kind of database with 1,000 entries named "gone" whose directories do not exist.
gone = set(rnd.sample(range(1000000), 1000))
with open(removal, "w") as f:
    for i in range(1000000):
        parts = [name() for _ in range(rnd.randrange(2, 8))]
        if i in gone:
            parts[-1] = "gone"
        f.write("/" + "/".join(parts) + "\n")
PY

export XDG_CACHE_HOME=$WORK/cache
scan_qdx="env KESTRUNE_DRIVES=t=$T $QDX t:"
scan_find="find $T -type d"
# The scan runs one thread per processor, at most 16; fdfind gets as many.
THREADS=$(nproc)
[ "$THREADS" -gt 16 ] && THREADS=16
scan_fd="fdfind -u -j $THREADS -t d . $T"
scan_fd1="fdfind -u -j 1 -t d . $T"
scan_updatedb="updatedb -U $T -o $WORK/x.db -l 0"
echo "== check: the scan's order is find's depth-first listing order"
$scan_qdx >/dev/null
find "$T" -mindepth 1 -type d | sed "s|^$T||" >"$WORK/find.txt"
if cmp -s "$WORK/find.txt" "$T/QDX_DAT"; then echo "same order, $(wc -l <"$T/QDX_DAT") lines"
else echo "ORDER DIFFERS"; exit 1; fi

echo "== scan"
hyperfine -N --output=pipe --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/scan.json" \
  -n qdx "$scan_qdx" -n fdfind "$scan_fd" -n find "$scan_find" -n "fdfind -j1" "$scan_fd1" \
  -n updatedb "$scan_updatedb"

plocate-build -l no -p "$D/QDX_DAT" "$WORK/p.db"
look_qdx="cd $D && KESTRUNE_DRIVES=d=$D exec $QDX needle"
look_qdx_begin="cd $D && KESTRUNE_DRIVES=d=$D exec $QDX needlex"
look_grep="LC_ALL=C exec grep -i /needle\$ $D/QDX_DAT"
look_plocate="exec plocate -d $WORK/p.db -i -b needle"

echo "== check: qdx finds what grep finds"
q=$(cd "$D" && KESTRUNE_DRIVES=d=$D "$QDX" needle | wc -l)
g=$(LC_ALL=C grep -ci '/needle$' "$D/QDX_DAT")
echo "qdx $q lines, grep $g lines"; [ "$q" = "$g" ] && [ "$q" -gt 0 ] || { echo "MISMATCH"; exit 1; }

echo "== writing the index of the scan's database: mean ms without it, with it"
read -r write_plain write_indexed < <("$WORK/driver" writecost "$T/QDX_DAT" "$RUNS")
echo "$write_plain $write_indexed"
"$WORK/driver" index "$D/QDX_DAT"
echo "index: $(stat -c %s "$D/QDX_DAT.idx") bytes"
echo "== check: qdx finds what grep finds, through the index"
q=$(cd "$D" && KESTRUNE_DRIVES=d=$D "$QDX" needle | wc -l)
echo "qdx $q lines, grep $g lines"; [ "$q" = "$g" ] || { echo "MISMATCH"; exit 1; }

echo "== lookup in $(wc -l <"$D/QDX_DAT") lines ($(stat -c %s "$D/QDX_DAT") bytes), through the index"
hyperfine --output=pipe --warmup 2 --runs $((RUNS * 4)) --style basic --export-json "$WORK/look.json" \
  -n exact "$look_qdx" -n beginning "$look_qdx_begin" -n plocate "$look_plocate" -n grep "$look_grep"
mv "$D/QDX_DAT.idx" "$WORK/idx"
echo "== lookup with no index"
hyperfine --output=pipe --warmup 2 --runs $((RUNS * 4)) --style basic --export-json "$WORK/look-plain.json" \
  -n exact "$look_qdx" -n beginning "$look_qdx_begin" -n plocate "$look_plocate"

echo "== a lookup whose 1,000 matches are gone: each run takes them out of a fresh copy"
remove_qdx="cd $R && KESTRUNE_DRIVES=r=$R exec $QDX gone 2>/dev/null"
hyperfine --output=pipe --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/remove.json" \
  --prepare "cp $R/QDX_DAT.orig $R/QDX_DAT && rm -f $R/QDX_DAT.idx" -i -n removal "$remove_qdx"
left=$(wc -l <"$R/QDX_DAT")
echo "lines left: $left (of 1,000,000)"; [ "$left" = 999000 ] || { echo "WRONG REMOVAL"; exit 1; }

echo "== peak memory (maximum resident set, KB)"
: >"$WORK/peaks.txt"
peak() {
  local label=$1; shift
  local kb
  kb=$( /usr/bin/time -f %M -o "$WORK/time.txt" "$@" >/dev/null 2>&1; tail -n1 "$WORK/time.txt")
  printf '%-18s %s\n' "$label" "$kb"
  printf '%s\t%s\n' "$label" "$kb" >>"$WORK/peaks.txt"
}
peak "qdx scan" env KESTRUNE_DRIVES="t=$T" "$QDX" t:
peak "fdfind" fdfind -u -j "$THREADS" -t d . "$T"
peak "find" find "$T" -type d
peak "updatedb" updatedb -U "$T" -o "$WORK/x.db" -l 0
peak "qdx exact plain" sh -c "$look_qdx"
mv "$WORK/idx" "$D/QDX_DAT.idx"
peak "qdx exact" sh -c "$look_qdx"
peak "qdx beginning" sh -c "$look_qdx_begin"
peak "plocate" plocate -d "$WORK/p.db" -i -b needle
peak "grep" env LC_ALL=C grep -i '/needle$' "$D/QDX_DAT"
cp "$R/QDX_DAT.orig" "$R/QDX_DAT"; rm -f "$R/QDX_DAT.idx"
peak "qdx removal" sh -c "$remove_qdx"

echo "== the rows: both sides and the ratio (means of the runs above)"
python3 - "$WORK/scan.json" "$WORK/look.json" "$WORK/peaks.txt" "$THREADS" "$WORK/look-plain.json" \
  "$write_plain" "$write_indexed" "$WORK/remove.json" <<'PY'
import json, sys
def means(path):
    return {r["command"]: r["mean"] * 1000 for r in json.load(open(path))["results"]}
scan, look, threads = means(sys.argv[1]), means(sys.argv[2]), sys.argv[4]
plain = means(sys.argv[5])
write_plain, write_indexed = float(sys.argv[6]), float(sys.argv[7])
peak = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[3]))
q, f = scan["qdx"], scan["fdfind"]
cost = write_indexed - write_plain
print("scan: qdx %.0f ms, fdfind -t d (%s threads) %.0f ms, ratio %.2f (goal at most 0.60); "
      "qdx on %s threads; peak memory qdx %s KB, fdfind %s KB"
      % (q, threads, f, q / f, threads, peak["qdx scan"], peak["fdfind"]))
print("scan's index: %.1f ms of the %.0f ms scan, %.1f%% (goal under 10%%); database written in %.1f ms without it"
      % (cost, q, 100 * cost / q, write_plain))
for kind in ("exact", "beginning"):
    q, p = look[kind], look["plocate"]
    print("lookup (%s): qdx %.1f ms, plocate %.1f ms, ratio %.2f (goal at most 1.00); peak memory qdx %s KB, plocate %s KB"
          % (kind, q, p, q / p, peak["qdx " + kind], peak["plocate"]))
for kind in ("exact", "beginning"):
    q, p = plain[kind], plain["plocate"]
    print("lookup (%s, no index): qdx %.1f ms, plocate %.1f ms, ratio %.2f; peak memory qdx %s KB, "
          "plocate %s KB, grep %s KB (goal: a few MB at any size)"
          % (kind, q, p, q / p, peak["qdx exact plain"], peak["plocate"], peak["grep"]))
removal = means(sys.argv[8])["removal"]
print("lookup (1,000 matches gone of 1,000,000 entries, taken out): qdx %.0f ms (goal under 1000 ms); "
      "peak memory %s KB" % (removal, peak["qdx removal"]))
PY
