#!/usr/bin/env python3
"""Whole telephone numbers for the benchmarks, in the seven layouts of call
records and contact exports (extensions included), from the area codes of
a place table, so that the lookup's table places them all:

    written_numbers.py TABLE OUTPUT COUNT

The same arguments give the same file: bench/batch_bench.sh and
bench/python_bench.py time their programs on the same numbers.
"""

import csv
import random
import sys


def write_numbers(table_path, output_path, count):
    rng = random.Random(1)
    with open(table_path, encoding="utf-8", newline="") as rows:
        areas = sorted({row["prefix"][:3] for row in csv.DictReader(rows)})
    layouts = [
        lambda a, e, l: f"({a}) {e}-{l}",
        lambda a, e, l: f"+1 {a} {e} {l}",
        lambda a, e, l: f"1-{a}-{e}-{l}",
        lambda a, e, l: f"{a}.{e}.{l}",
        lambda a, e, l: f"{a}{e}{l}",
        lambda a, e, l: f"1-{a}-{e}-{l} x{rng.randrange(1, 10000)}",
        lambda a, e, l: f"{a}-{e}-{l} ext. {rng.randrange(1, 1000)}",
    ]
    with open(output_path, "w", encoding="ascii", newline="") as out:
        for _ in range(count):
            layout = rng.choice(layouts)
            out.write(layout(rng.choice(areas), rng.randrange(200, 1000),
                             f"{rng.randrange(10000):04d}") + "\n")


if __name__ == "__main__":
    write_numbers(sys.argv[1], sys.argv[2], int(sys.argv[3]))
