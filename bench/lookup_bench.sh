#!/usr/bin/env bash
# Times a whole tel-geo lookup in a pair of 1,000,000 keys against a static
# empty C program, in paired runs, and prints the median ratio (target: at
# most 1.15).  Also counts the lookup's system calls, to show that it reads
# one index record per tree level and one data block.
#   bash bench/lookup_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-2000}
build=build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELGEO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tel-geo tel-geo-build >/dev/null
cc -O2 -static -o "$work/empty" bench/empty.c
cc -O2 -o "$work/paired_runs" bench/paired_runs.c

# Every six-digit key, 000000 to 999999, over 3,000 places and 8 codes: at
# most 24,000 distinct locations, well within what 512 blocks hold.
python3 - "$work/table.csv" <<'PY'
import random, sys
random.seed(1)
with open(sys.argv[1], "w") as out:
    out.write("prefix,place,code\n")
    for key in range(1_000_000):
        out.write(f"{key:06d},Place{random.randrange(3000):04d},{'ABCDEFGH'[key % 8]}Z\n")
PY
(cd "$work" && "$OLDPWD/$build/tel-geo-build" table.csv)

deepest=$(python3 -c "import random; random.seed(2); print(f'{random.randrange(1_000_000):06d}')")
echo "pair: $(stat -c %s "$work/tel-geo.ndx") index bytes, $(stat -c %s "$work/tel-geo.dat") data bytes; key $deepest"
(cd "$work" && "$OLDPWD/$build/tel-geo" "$deepest")
if command -v strace >/dev/null; then
  (cd "$work" && strace -o "$work/calls" "$OLDPWD/$build/tel-geo" "$deepest" >/dev/null)
  echo "system calls of one lookup after start-up (strace):"
  for call in openat newfstatat pread64 write close; do
    echo "  $call: $(grep -c "^$call(" "$work/calls")"
  done
fi
(cd "$work" && ./paired_runs "$runs" -- ./empty -- "$OLDPWD/$build/tel-geo" "$deepest")
