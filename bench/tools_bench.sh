#!/usr/bin/env bash
# Times tel-geo-build on a table of 1,000,000 rows, and tel-geo-dump on the
# pair it makes, against GNU sort of the same CSV, in paired runs, and prints
# the median ratios (target: at most 1.0 each) and each program's peak
# memory.  sort runs with LC_ALL=C, its fastest setting.
#   bash bench/tools_bench.sh [ROWS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
runs=${2:-10}
build=build-bench-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELGEO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tel-geo-build tel-geo-dump >/dev/null
tools=$(cd "$build" && pwd)

# ROWS distinct six-digit prefixes in a seeded random order (short prefixes
# too when there are fewer rows than keys), with texts drawn from 4,000
# locations: accented letters, blanks, and quoted fields with commas
# and quotes, all within what 512 blocks hold.
python3 - "$work/table.csv" "$rows" <<'PY'
import random, sys
random.seed(1)
path, rows = sys.argv[1], int(sys.argv[2])
stems = ["Springfield", "Québec", "Gaspé", "New York", "St. John's", "Trois-Rivi",
         "Montréal", "Saint-Éphr", 'The "Hub"', "Fargo, ND", "Nome", "Ñandú"]
codes = ["NY", "NJ", "QC", "ON", "BC", "TX", "CA", "FL", "AK", "ND", "JM", "BS"]
places = []
for i in range(4000):
    stem = stems[i % len(stems)]
    places.append(((stem[:6] + f"{i:04d}")[:10], codes[i // len(stems) % len(codes)]))
def field(text):
    return '"' + text.replace('"', '""') + '"' if any(c in text for c in ',"') else text
keys = list(range(1_000_000))
random.shuffle(keys)
with open(path, "w", encoding="utf-8", newline="") as out:
    out.write("prefix,place,code\n")
    for key in keys[:rows]:
        place, code = random.choice(places)
        out.write(f"{key:06d},{field(place)},{code}\n")
PY
echo "table: $rows rows, $(stat -c %s "$work/table.csv") bytes"

cc -O2 -o "$work/paired_runs" bench/paired_runs.c
cd "$work"
"$tools/tel-geo-build" table.csv
# Each program runs in turn with sort, so that the drift of a shared machine
# falls on both sides of each ratio.
sort=(/usr/bin/env LC_ALL=C sort -o sorted.csv table.csv)
for name in build dump; do
  if [[ $name == build ]]; then
    candidate=("$tools/tel-geo-build" table.csv)
  else
    candidate=(/bin/sh -c 'exec "$0" >dumped.csv' "$tools/tel-geo-dump")
  fi
  ./paired_runs "$runs" -- "${sort[@]}" -- "${candidate[@]}" 2>/dev/null |
    awk -v name="$name" '
      /^baseline/ { sort = $3 / 1e6 }
      /^candidate/ { own = $3 / 1e6 }
      /^ratio/ { printf "%s: median %.3f s, sort %.3f s, ratio %s over %s pairs (target <= 1.0)\n",
                        name, own, sort, $3, substr($4, 2) }'
done

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory (KiB): sort $(LC_ALL=C peak sort -o sorted.csv table.csv)," \
     "build $(peak "$tools/tel-geo-build" table.csv)," \
     "dump $(peak "$tools/tel-geo-dump")"
