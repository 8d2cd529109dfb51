#!/usr/bin/env bash
# Times tel-geo-batch's answers at an instant against its default fields, in
# paired runs with output read through a pipe, and prints the ratios:
#   fields: NUMBERS numbers with all the time fields at one instant (--at,
#     -f number and the six time fields) / the default fields (target: at
#     most 1.1, as every number of a schedule has one answer at one instant)
#   rows: the same numbers with the default fields and the time fields, rows
#     nearly twice as long / the default fields (no target: what the longer
#     rows cost, mostly the pipe's copy of the extra bytes)
#   records: NUMBERS CSV records, each with its own instant (--at-column),
#     the default fields and the time fields / the default fields alone
#     (target: at most 2.0)
# then its start-up on one number with the time fields (target: at most 50
# ms, the table of answers read and checked, the zones it names loaded).
#   bash bench/calling_bench.sh [NUMBERS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
numbers=${1:-1000000}
runs=${2:-21}
build="build-bench-batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly kAtRatioTarget=1.1
readonly kColumnRatioTarget=2.0
readonly kStartupTargetMs=50
readonly timeFields=utc_offset,local_time,callable,callable_from,callable_until
readonly allTimeFields=number,$timeFields,zone_source
readonly defaultFields=e164,place,code,country,time_zone,kind,status

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELGEO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tel-geo-batch tel-geo-data >/dev/null
tools=$(cd "$build" && pwd)
cc -O2 -o "$work/paired_runs" bench/paired_runs.c

python3 bench/written_numbers.py data/nanp.csv "$work/numbers.txt" "$numbers"
# Call records: a number and its call's start, spread over a year of
# minutes, as a switch writes them in UTC without an offset.
python3 - "$work/numbers.txt" "$work/calls.csv" <<'PY'
import random, sys, time
random.seed(7)
start = 1_767_225_600  # 2026-01-01T00:00:00Z
with open(sys.argv[1]) as numbers, open(sys.argv[2], "w") as calls:
    calls.write("number,start\n")
    for line in numbers:
        number = line.rstrip("\n").replace('"', "")
        seconds = start + random.randrange(365 * 24 * 60) * 60
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(seconds))
        calls.write(f'"{number}",{stamp}\n')
PY
echo "numbers: $numbers lines, $(stat -c %s "$work/numbers.txt") bytes;" \
     "calls.csv: $(stat -c %s "$work/calls.csv") bytes"

cd "$work"
echo "load before timing:$(uptime | sed 's/.*load average://')"
paired() {
  "$work/paired_runs" -w 2 "$runs" -- "${@:2}" 2>/dev/null | awk -v name="$1" '
      /^baseline/ { base = $3 / 1e6 }
      /^candidate/ { cand = $3 / 1e6 }
      /^ratio/ { printf "%s %.4f %.4f %s\n", name, cand, base, $3 }'
}
batch="$tools/tel-geo-batch"
paired fields "$batch" -q -d "$tools" numbers.txt -- \
  "$batch" -q -d "$tools" --at 2026-12-14T13:30:00Z -f "$allTimeFields" \
  numbers.txt >times
paired rows "$batch" -q -d "$tools" numbers.txt -- \
  "$batch" -q -d "$tools" --at 2026-12-14T13:30:00Z -f "number,$defaultFields,$timeFields" \
  numbers.txt >>times
paired records "$batch" -q -d "$tools" -c number calls.csv -- \
  "$batch" -q -d "$tools" -c number --at-column start --at-zone UTC \
  -f "$defaultFields,$timeFields" calls.csv >>times
echo "load after timing:$(uptime | sed 's/.*load average://')"
while read -r name cand base ratio; do
  echo "$name: with the time fields $cand s, default fields $base s: ratio $ratio," \
       "the median over $runs pairs"
  echo "$ratio" >"ratio.$name"
done <times

startupMs=$(python3 - "$batch" "$tools" "$timeFields" <<'PY'
import statistics, subprocess, sys, time
program, data, fields = sys.argv[1:4]
times = []
for _ in range(31):
    start = time.perf_counter()
    subprocess.run([program, "-d", data, "-f", fields], input=b"212-555-0100\n",
                   stdout=subprocess.PIPE, check=True)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.1f}")
PY
)
echo "start-up, one number with the time fields: $startupMs ms, the median of 31 runs"

verdict() { if [[ "$1" == 1 ]]; then echo PASS; else echo FAIL; fi; }
atRatio=$(<ratio.fields)
columnRatio=$(<ratio.records)
echo "summary:"
echo "  --at, the time fields: $atRatio, target <= $kAtRatioTarget:" \
     "$(verdict "$(python3 -c "print(int($atRatio <= $kAtRatioTarget))")")"
echo "  --at, the default fields and the time fields: $(<ratio.rows), no target"
echo "  --at-column: $columnRatio, target <= $kColumnRatioTarget:" \
     "$(verdict "$(python3 -c "print(int($columnRatio <= $kColumnRatioTarget))")")"
echo "  start-up: $startupMs ms, target <= $kStartupTargetMs ms:" \
     "$(verdict "$(python3 -c "print(int($startupMs <= $kStartupTargetMs))")")"
