#!/usr/bin/env bash
# Times tel-geo-batch on NUMBERS whole telephone numbers, written in seven
# common layouts, against the mawk hash join a shell user would write over
# tel-geo-dump's output and against `wc -l` of the same file (the floor of
# reading it), in paired runs, and prints the ratios (target: batch at most
# 0.12 times the join), with its default fields: the whole answer.  Every
# command's output goes into a pipe that another process reads, as a user's
# next command would.  Then its start-up, placing one number (target: at
# most 50 ms, the table of answers read and checked included), and its peak
# memory on ten times NUMBERS and on four inputs made to take memory: a line
# of 1 GB, 300 MB after a quote that never closes, a quoted field of 300 MB
# and 10,000,000 empty lines (target: at most 32 MiB each, since memory must
# not grow with the input).
#   bash bench/batch_bench.sh [NUMBERS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
numbers=${1:-1000000}
runs=${2:-5}
build="build-bench-batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly kPeakTargetKiB=32768
readonly kRatioTarget=0.12
readonly kStartupTargetMs=50

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELGEO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tel-geo-batch tel-geo-dump tel-geo-data >/dev/null
tools=$(cd "$build" && pwd)
cc -O2 -o "$work/paired_runs" bench/paired_runs.c

# Numbers from the shipped table's area codes, so that all are found (the
# table files every exchange of an area code it names).
python3 bench/written_numbers.py data/nanp.csv "$work/numbers.txt" "$numbers"
"$tools/tel-geo-dump" -d "$tools" >"$work/dump.csv"
echo "numbers: $numbers lines, $(stat -c %s "$work/numbers.txt") bytes;" \
     "dump: $(($(wc -l <"$work/dump.csv") - 1)) keys"

# The join reads a dump made beforehand, as a user who does this often would
# keep one, so its time holds no share of tel-geo-dump's.  It cuts each
# number to its key by tel-geo-batch's rules (tools/placing/written_number.h) but for
# vanity letters (1-212-FLOWERS), which it does not map: any letter starts
# the extension here.  The dump's place and code go through untouched, so a
# quoted place needs no CSV parsing.
cat >"$work/join.awk" <<'AWK'
NR == FNR { if (FNR > 1) located[substr($0, 1, 6)] = substr($0, 8); next }
FNR == 1 { print "number,place,code,status" }
{
  digits = $0
  sub(/[A-Za-z#;].*/, "", digits)
  gsub(/[^0-9+]/, "", digits)
  if (digits ~ /^\+1/) digits = substr(digits, 3)
  else if (length(digits) == 11 && digits ~ /^1/) digits = substr(digits, 2)
  if ((length(digits) != 10 && length(digits) != 6) || digits !~ /^[2-9][0-9][0-9][2-9]/)
    print $0 ",,,invalid"
  else if ((key = substr(digits, 1, 6)) in located)
    print $0 "," located[key] ",found"
  else
    print $0 ",,,not-found"
}
AWK

cd "$work"
# The status is the last field whatever a place holds, since codes and
# statuses never hold a comma.
statusCounts() {
  mawk -F, 'NR > 1 { count[$NF]++ }
    END { printf "found %d, not-found %d, invalid %d\n", count["found"], count["not-found"], count["invalid"] }'
}
batchCounts=$("$tools/tel-geo-batch" -d "$tools" numbers.txt | statusCounts)
awkCounts=$(mawk -f join.awk dump.csv numbers.txt | statusCounts)
echo "statuses: batch $batchCounts; awk $awkCounts"
if [[ "${batchCounts%, invalid*}" != "${awkCounts%, invalid*}" ]]; then
  echo "warning: batch and awk disagree on found/not-found (the awk maps no vanity letters)"
fi

echo "load before timing:$(uptime | sed 's/.*load average://')"
# tel-geo-batch runs in turn with each of the others, so that the drift of a
# shared machine falls on both sides of each ratio.
paired() {
  "$work/paired_runs" -w "$2" "$runs" -- "${@:3}" -- "$tools/tel-geo-batch" -d "$tools" numbers.txt \
    2>/dev/null | awk -v name="$1" '
      /^baseline/ { other = $3 / 1e6 }
      /^candidate/ { batch = $3 / 1e6 }
      /^ratio/ { printf "%s %.4f %.4f %s\n", name, batch, other, $3 }'
}
paired awk 1 /usr/bin/mawk -f join.awk dump.csv numbers.txt >times
paired wc 5 /usr/bin/wc -l numbers.txt >>times
echo "load after timing:$(uptime | sed 's/.*load average://')"
while read -r name batch other ratio; do
  echo "batch $batch s, $name $other s: batch/$name $ratio, the median over $runs pairs"
  if [[ $name == awk ]]; then echo "$ratio" >ratio; fi
done <times
ratio=$(<ratio)

# The median of many runs on one number: reading the table is most of it.
startupMs=$(python3 - "$tools/tel-geo-batch" "$tools" <<'PY'
import statistics, subprocess, sys, time
program, data = sys.argv[1], sys.argv[2]
times = []
for _ in range(31):
    start = time.perf_counter()
    subprocess.run([program, "-d", data], input=b"212-555-0100\n", stdout=subprocess.PIPE,
                   check=True)
    times.append((time.perf_counter() - start) * 1000)
print(f"{statistics.median(times):.1f}")
PY
)
echo "start-up, one number: $startupMs ms, the median of 31 runs"

for _ in 1 2 3 4 5 6 7 8 9 10; do cat numbers.txt; done >numbers10.txt
# The peak resident memory of a run whose output a pipe takes away.
peak() {
  { /usr/bin/time -f %M -o peak.txt "$@" | wc -c >/dev/null; } 2>/dev/null || true
  tail -1 peak.txt
}
peakTen=$(peak "$tools/tel-geo-batch" -d "$tools" numbers10.txt)
peakOne=$(peak "$tools/tel-geo-batch" -d "$tools" numbers.txt)
echo "peak memory (KiB): $((numbers * 10)) numbers $peakTen, $numbers numbers $peakOne"
# Inputs made to take memory, streamed from a generator.
generate() {
  python3 - "$1" <<'PY'
import sys
out = sys.stdout.buffer
mib = 1 << 20
kind = sys.argv[1]
if kind == "long-line":
    piece = b"2125550100" * (mib // 10)
    for _ in range(1024 * mib // len(piece)):
        out.write(piece)
elif kind == "stray-quote":
    out.write(b"name,phone\n\"Ana,212-555-0100\n")
    piece = b"Bob,212-555-0100\n" * (mib // 17)
    for _ in range(300 * mib // len(piece)):
        out.write(piece)
elif kind == "quoted-field":
    out.write(b"phone,note\n212-555-0100,\"")
    for _ in range(300):
        out.write(b"x" * mib)
    out.write(b"\"\n212-555-0100,ok\n")
else:
    piece = b"\n" * mib
    for _ in range(10_000_000 // mib):
        out.write(piece)
    out.write(b"\n" * (10_000_000 % mib))
PY
}
peakLarge=0
for kind in long-line stray-quote quoted-field empty-lines; do
  case $kind in
    long-line|empty-lines) args=() ;;
    *) args=(-c phone) ;;
  esac
  mkfifo "$kind.in.fifo"
  generate "$kind" >"$kind.in.fifo" &
  kib=$(peak "$tools/tel-geo-batch" -q -d "$tools" "${args[@]}" "$kind.in.fifo")
  wait
  echo "peak memory (KiB) on $kind: $kib"
  ((kib > peakLarge)) && peakLarge=$kib
done

verdict() { if [[ "$1" == 1 ]]; then echo PASS; else echo FAIL; fi; }
echo "summary:"
echo "  speed: batch/awk $ratio, target <= $kRatioTarget:" \
     "$(verdict "$(python3 -c "print(int($ratio <= $kRatioTarget))")")"
echo "  start-up: $startupMs ms, target <= $kStartupTargetMs ms:" \
     "$(verdict "$(python3 -c "print(int($startupMs <= $kStartupTargetMs))")")"
echo "  memory on $((numbers * 10)) numbers: $peakTen KiB, target <= $kPeakTargetKiB KiB:" \
     "$(verdict "$((peakTen <= kPeakTargetKiB))")"
echo "  memory on the four inputs made to take it: at most $peakLarge KiB," \
     "target <= $kPeakTargetKiB KiB: $(verdict "$((peakLarge <= kPeakTargetKiB))")"
