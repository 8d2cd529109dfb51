#!/usr/bin/python3
"""Times the Python module telgeo against what its users would do without it,
in pairs that alternate the two within one run, so that the drift of a shared
machine falls on both sides of each ratio, and prints the median ratios:

  place_many on a list of NUMBERS str, in the seven layouts of
  bench/batch_bench.sh / tel-geo-batch on the same numbers as a file
  (target: at most 1.0; the Placer is loaded beforehand, the batch loads its
  data in every run, as a user shelling out to it would)

  telgeo.pandas.place_frame on a DataFrame of NUMBERS rows / the pandas a
  user writes by hand for the place and code alone: non-digits removed, the
  1 of eleven digits dropped, the key sliced and mapped through dicts made
  from tel-geo-dump (target: at most 0.05)

and then the peak memory that place_many adds for NUMBERS answers, measured
in a process of its own, against the input list's own size (the list and
its str objects; target: at most 2.0).

    /usr/bin/python3 bench/python_bench.py [NUMBERS] [RUNS]

It builds its own Release tree, build-bench-python.
"""

import gc
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import written_numbers  # noqa: E402  (the batch bench's numbers)

NUMBERS = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
WARMUPS = 2
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(SOURCE, "build-bench-python")
BATCH = os.path.join(BUILD, "tel-geo-batch")
PLACE_MANY_TARGET = 1.0
PLACE_FRAME_TARGET = 0.05
MEMORY_TARGET = 2.0


def build():
    subprocess.run(["cmake", "-S", SOURCE, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTELGEO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, f"-j{os.cpu_count()}", "--target", "tel-geo-batch",
                    "tel-geo-dump", "tel-geo-data", "telgeo_python"],
                   check=True, stdout=subprocess.DEVNULL)
    sys.path.insert(0, os.path.join(BUILD, "python"))


def write_numbers(path):
    """bench/batch_bench.sh's numbers."""
    written_numbers.write_numbers(os.path.join(SOURCE, "data", "nanp.csv"), path, NUMBERS)


def read_numbers(path):
    with open(path, encoding="ascii") as lines:
        return lines.read().splitlines()


def paired(baseline, candidate):
    """Medians of the baseline's and the candidate's seconds and of their
    ratio, over RUNS pairs after WARMUPS untimed ones."""
    base, cand, ratio = [], [], []
    for run in range(WARMUPS + RUNS):
        times = []
        for work in (baseline, candidate):
            gc.collect()
            start = time.perf_counter()
            result = work()
            times.append(time.perf_counter() - start)
            del result  # freed outside the time, as a user keeps it
        if run >= WARMUPS:
            base.append(times[0])
            cand.append(times[1])
            ratio.append(times[1] / times[0])
    return statistics.median(base), statistics.median(cand), statistics.median(ratio)


def hand_written(dump_path):
    """What a pandas user writes for the place and code, over a dump."""
    import pandas

    dump = pandas.read_csv(dump_path, dtype=str, keep_default_na=False)
    places = dict(zip(dump["prefix"], dump["place"]))
    codes = dict(zip(dump["prefix"], dump["code"]))

    def place(frame):
        digits = frame["phone"].str.replace(r"\D", "", regex=True)
        eleven = (digits.str.len() == 11) & digits.str.startswith("1")
        digits = digits.where(~eleven, digits.str[1:])
        key = digits.str[:6]
        return frame.assign(place=key.map(places), code=key.map(codes))

    return place


PEAK_PROBE = r"""
import sys
sys.path.insert(0, sys.argv[1])
import telgeo

def status(name):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(name + ":"):
                return int(line.split()[1]) * 1024

placer = telgeo.Placer(sys.argv[2])
with open(sys.argv[3], encoding="ascii") as lines:
    numbers = lines.read().splitlines()
own = sys.getsizeof(numbers) + sum(sys.getsizeof(number) for number in numbers)
with open("/proc/self/clear_refs", "w") as clear:
    clear.write("5")  # the peak resident size starts again from here
before = status("VmRSS")
answers = placer.place_many(numbers)
print(own, status("VmHWM") - before)
"""


def main():
    if not sys.executable.startswith("/usr/bin/python3"):
        sys.exit("run with Debian's /usr/bin/python3")
    build()
    import pandas
    import telgeo
    import telgeo.pandas

    with tempfile.TemporaryDirectory() as work:
        numbers_path = os.path.join(work, "numbers.txt")
        write_numbers(numbers_path)
        dump_path = os.path.join(work, "dump.csv")
        with open(dump_path, "wb") as dump:
            subprocess.run([os.path.join(BUILD, "tel-geo-dump"), "-d", BUILD], stdout=dump, check=True)
        numbers = read_numbers(numbers_path)
        print(f"numbers: {len(numbers):,} lines, {os.path.getsize(numbers_path):,} bytes")
        print(f"load before timing: {os.getloadavg()}")

        start = time.perf_counter()
        placer = telgeo.Placer(BUILD)
        print(f"telgeo.Placer() loads and checks the data in {time.perf_counter() - start:.3f} s")

        def batch():
            subprocess.run([BATCH, "-q", "-d", BUILD, numbers_path], stdout=subprocess.DEVNULL,
                           check=True)

        batch_s, many_s, many_ratio = paired(batch, lambda: placer.place_many(numbers))
        print(f"place_many {many_s:.4f} s, tel-geo-batch {batch_s:.4f} s: "
              f"ratio {many_ratio:.3f}, the median over {RUNS} pairs")

        frame = pandas.DataFrame({"phone": numbers})
        by_hand = hand_written(dump_path)
        hand_s, frame_s, frame_ratio = paired(
            lambda: by_hand(frame), lambda: telgeo.pandas.place_frame(frame, "phone", placer=placer))
        print(f"place_frame {frame_s:.4f} s, by hand {hand_s:.4f} s: "
              f"ratio {frame_ratio:.4f}, the median over {RUNS} pairs")
        print(f"load after timing: {os.getloadavg()}")

        probe = subprocess.run([sys.executable, "-c", PEAK_PROBE, os.path.join(BUILD, "python"),
                                BUILD, numbers_path], capture_output=True, text=True, check=True)
        own, peak = (int(value) for value in probe.stdout.split())
        memory_ratio = peak / own
        print(f"peak memory of place_many: {peak / 2**20:.1f} MiB more, for an input list of "
              f"{own / 2**20:.1f} MiB: ratio {memory_ratio:.2f}")

    verdict = {True: "PASS", False: "FAIL"}
    print("summary:")
    print(f"  place_many/tel-geo-batch {many_ratio:.3f}, target <= {PLACE_MANY_TARGET}: "
          f"{verdict[many_ratio <= PLACE_MANY_TARGET]}")
    print(f"  place_frame/by hand {frame_ratio:.4f}, target <= {PLACE_FRAME_TARGET}: "
          f"{verdict[frame_ratio <= PLACE_FRAME_TARGET]}")
    print(f"  peak memory/input list {memory_ratio:.2f}, target <= {MEMORY_TARGET}: "
          f"{verdict[memory_ratio <= MEMORY_TARGET]}")


if __name__ == "__main__":
    main()
