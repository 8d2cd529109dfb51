#!/usr/bin/env bash
# Times tel-geo-build on a table of 1,000,000 rows, and tel-geo-dump on the
# pair it makes, against GNU sort of the same CSV, in one hyperfine run, and
# prints the two ratios (target: at most 1.0 each) and each program's peak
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

cd "$work"
"$tools/tel-geo-build" table.csv
hyperfine --style basic --warmup 1 --runs "$runs" --export-json times.json \
  -n sort "LC_ALL=C sort -o sorted.csv table.csv" \
  -n build "$tools/tel-geo-build table.csv" \
  -n dump "$tools/tel-geo-dump >dumped.csv" \
  >/dev/null
python3 - times.json <<'PY'
import json, sys
times = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
sort = times["sort"]["median"]
for name in ("build", "dump"):
    t = times[name]["median"]
    print(f"{name}: median {t:.3f} s, sort {sort:.3f} s, ratio {t / sort:.2f} (target <= 1.0)")
PY

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "peak memory (KiB): sort $(LC_ALL=C peak sort -o sorted.csv table.csv)," \
     "build $(peak "$tools/tel-geo-build" table.csv)," \
     "dump $(peak "$tools/tel-geo-dump")"
