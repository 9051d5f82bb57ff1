#!/usr/bin/env bash
# Directory finder benchmark: the scan of a synthetic tree of about 200,000 directories and
# the lookup of a name in a 1,000,000-line database, each side by side with the usual tools
# (find, fdfind, plocate's updatedb; grep, plocate), with the peak memory of every command;
# and a lookup whose 1,000 matches are all gone, taken out of a 1,000,000-line database.
#
#   bash bench/finder.sh [QDX] [BASELINE_QDX]
#                        (default: build/qdx; its build folder holds the libraries the small
#                        driver bench/finder_driver.cpp is linked with, and so does the
#                        baseline's, another build of qdx run side by side with the first in
#                        every timing: the scan, both lookups and the removal)
#
# The lookup runs twice: through the index beside the database (which the driver writes, as a
# scan would), and with no index, reading every line.
# Output goes to a pipe, never /dev/null: grep stops at its first match when it writes there.
# Everything lives under one temporary folder in /tmp, removed at the end.
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin  # plocate-build
QDX=$(readlink -f "${1:-build/qdx}")
BASE_QDX=${2:+$(readlink -f "$2")}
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
driver() {  # BUILD OUT: the driver, from the sources the build was made from
  local src
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  g++ -std=c++20 -O2 -I"$src" "$src/bench/finder_driver.cpp" "$1"/libkes_{finder,base}.a \
    "$(sed -n 's/^UTF8PROC_STATIC_LIBRARY:FILEPATH=//p' "$1/CMakeCache.txt")" -pthread -o "$2"
}
driver "$BUILD" "$WORK/driver"
# The baseline's qdx and driver, and its own copies of the databases: each side reads and
# writes the index its own code makes.
if [ -n "$BASE_QDX" ]; then
  driver "$(dirname "$BASE_QDX")" "$WORK/base-driver"
fi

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
if [ -n "$BASE_QDX" ]; then
  cp -r "$D" "$WORK/db-base"
  mkdir "$WORK/removal-base"
fi
DB=$WORK/db-base
RB=$WORK/removal-base
scan_qdx="env KESTRUNE_DRIVES=t=$T $QDX t:"
scan_base="env KESTRUNE_DRIVES=t=$T $BASE_QDX t:"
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

# hyperfine's commands, with the baseline's beside ours when there is one: NAME COMMAND pairs.
with_base() {  # NAME OURS BASE_COMMAND: -n NAME OURS, and -n "NAME (baseline)" BASE_COMMAND
  printf '%s\0' -n "$1" "$2"
  [ -n "$BASE_QDX" ] && printf '%s\0' -n "$1 (baseline)" "$3"
  return 0
}
# Every timing runs in rounds of one run of each command, so that a change in the machine's
# load reaches every side alike; the figures are medians over the rounds.
rounds() {  # OUT.json ROUNDS WARMUP hyperfine-options-and-commands...
  local out=$1 n=$2 warmup=$3 r
  shift 3
  for r in $(seq "$n"); do
    hyperfine --output=pipe --warmup "$warmup" --runs 1 --style none --export-json "$out.$r" "$@" >/dev/null
    warmup=0
  done
  python3 - "$out" "$n" <<'PY'
import json, statistics, sys
out, n = sys.argv[1], int(sys.argv[2])
times = {}
for r in range(1, n + 1):
    for x in json.load(open(f"{out}.{r}"))["results"]:
        times.setdefault(x["command"], []).extend(x["times"])
results = [{"command": k, "times": v, "median": statistics.median(v)} for k, v in times.items()]
json.dump({"results": results}, open(out, "w"))
for x in results:
    print(f"  {x['command']:<24} median {x['median'] * 1000:9.1f} ms of {len(x['times'])} runs")
PY
}
echo "== scan"
mapfile -d '' scan_cmds < <(with_base qdx "$scan_qdx" "$scan_base")
rounds "$WORK/scan.json" "$RUNS" 1 -N \
  "${scan_cmds[@]}" -n fdfind "$scan_fd" -n find "$scan_find" -n "fdfind -j1" "$scan_fd1" \
  -n updatedb "$scan_updatedb"

plocate-build -l no -p "$D/QDX_DAT" "$WORK/p.db"
look_qdx="cd $D && KESTRUNE_DRIVES=d=$D exec $QDX needle"
look_qdx_begin="cd $D && KESTRUNE_DRIVES=d=$D exec $QDX needlex"
look_base="cd $DB && KESTRUNE_DRIVES=d=$DB exec $BASE_QDX needle"
look_base_begin="cd $DB && KESTRUNE_DRIVES=d=$DB exec $BASE_QDX needlex"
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
[ -n "$BASE_QDX" ] && "$WORK/base-driver" index "$DB/QDX_DAT"
echo "== check: qdx finds what grep finds, through the index"
q=$(cd "$D" && KESTRUNE_DRIVES=d=$D "$QDX" needle | wc -l)
echo "qdx $q lines, grep $g lines"; [ "$q" = "$g" ] || { echo "MISMATCH"; exit 1; }

echo "== lookup in $(wc -l <"$D/QDX_DAT") lines ($(stat -c %s "$D/QDX_DAT") bytes), through the index"
mapfile -d '' look_cmds < <(with_base exact "$look_qdx" "$look_base"; with_base beginning "$look_qdx_begin" "$look_base_begin")
rounds "$WORK/look.json" $((RUNS * 4)) 2 \
  "${look_cmds[@]}" -n plocate "$look_plocate" -n grep "$look_grep"
mv "$D/QDX_DAT.idx" "$WORK/idx"
[ -n "$BASE_QDX" ] && mv "$DB/QDX_DAT.idx" "$WORK/idx-base"
echo "== lookup with no index"
rounds "$WORK/look-plain.json" $((RUNS * 4)) 2 \
  "${look_cmds[@]}" -n plocate "$look_plocate"

echo "== a lookup whose 1,000 matches are gone: each run takes them out of a fresh copy"
remove_qdx="cd $R && KESTRUNE_DRIVES=r=$R exec $QDX gone 2>/dev/null"
remove_base="cd $RB && KESTRUNE_DRIVES=r=$RB exec $BASE_QDX gone 2>/dev/null"
# Each run takes them out of a fresh copy, made for both sides before each of them.
prepare="cp $R/QDX_DAT.orig $R/QDX_DAT && rm -f $R/QDX_DAT.idx"
[ -n "$BASE_QDX" ] && prepare="$prepare && cp $R/QDX_DAT.orig $RB/QDX_DAT && rm -f $RB/QDX_DAT.idx"
mapfile -d '' remove_cmds < <(with_base removal "$remove_qdx" "$remove_base")
rounds "$WORK/remove.json" "$RUNS" 1 --prepare "$prepare" -i "${remove_cmds[@]}"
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
[ -n "$BASE_QDX" ] && peak "baseline scan" env KESTRUNE_DRIVES="t=$T" "$BASE_QDX" t:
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
if [ -n "$BASE_QDX" ]; then
  peak "baseline exact plain" sh -c "$look_base"
  mv "$WORK/idx-base" "$DB/QDX_DAT.idx"
  peak "baseline exact" sh -c "$look_base"
  peak "baseline beginning" sh -c "$look_base_begin"
  cp "$R/QDX_DAT.orig" "$RB/QDX_DAT"; rm -f "$RB/QDX_DAT.idx"
  peak "baseline removal" sh -c "$remove_base"
fi

echo "== the rows: both sides and the ratio (medians of the rounds above)"
python3 - "$WORK/scan.json" "$WORK/look.json" "$WORK/peaks.txt" "$THREADS" "$WORK/look-plain.json" \
  "$write_plain" "$write_indexed" "$WORK/remove.json" <<'PY'
import json, sys
def medians(path):
    return {r["command"]: r["median"] * 1000 for r in json.load(open(path))["results"]}
scan, look, threads = medians(sys.argv[1]), medians(sys.argv[2]), sys.argv[4]
plain = medians(sys.argv[5])
write_plain, write_indexed = float(sys.argv[6]), float(sys.argv[7])
peak = dict(line.rstrip("\n").split("\t") for line in open(sys.argv[3]))
def baseline(times, name, kb=None):
    """The baseline's figure beside ours, when it ran."""
    b = times.get(name + " (baseline)")
    if b is None:
        return ""
    mem = ", peak memory %s KB" % peak[kb] if kb and kb in peak else ""
    return "; baseline %.1f ms, ratio %.2f (goal at most 1.00%s)" % (b, times[name] / b, mem)
q, f = scan["qdx"], scan["fdfind"]
cost = write_indexed - write_plain
print("scan: qdx %.0f ms, fdfind -t d (%s threads) %.0f ms, ratio %.2f (goal at most 0.60); "
      "qdx on %s threads; peak memory qdx %s KB, fdfind %s KB%s"
      % (q, threads, f, q / f, threads, peak["qdx scan"], peak["fdfind"], baseline(scan, "qdx", "baseline scan")))
print("scan's index: %.1f ms of the %.0f ms scan, %.1f%% (goal under 10%%); database written in %.1f ms without it"
      % (cost, q, 100 * cost / q, write_plain))
for kind in ("exact", "beginning"):
    q, p = look[kind], look["plocate"]
    print("lookup (%s): qdx %.1f ms, plocate %.1f ms, ratio %.2f (goal at most 1.00); peak memory qdx %s KB, plocate %s KB%s"
          % (kind, q, p, q / p, peak["qdx " + kind], peak["plocate"], baseline(look, kind, "baseline " + kind)))
for kind in ("exact", "beginning"):
    q, p = plain[kind], plain["plocate"]
    print("lookup (%s, no index): qdx %.1f ms, plocate %.1f ms, ratio %.2f; peak memory qdx %s KB, "
          "plocate %s KB, grep %s KB (goal: a few MB at any size)%s"
          % (kind, q, p, q / p, peak["qdx exact plain"], peak["plocate"], peak["grep"],
             baseline(plain, kind, "baseline exact plain" if kind == "exact" else None)))
removal = medians(sys.argv[8])
print("lookup (1,000 matches gone of 1,000,000 entries, taken out): qdx %.0f ms (goal under 1000 ms); "
      "peak memory %s KB%s" % (removal["removal"], peak["qdx removal"], baseline(removal, "removal", "baseline removal")))
print("load average (1, 5, 15 min): " + " ".join(open("/proc/loadavg").read().split()[:3]))
PY
