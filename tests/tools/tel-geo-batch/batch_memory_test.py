"""tel-geo-batch's memory does not grow with its input, whatever the input holds.

Each case streams a generated input of a few hundred megabytes through a pipe
into the built tel-geo-batch, reads its rows through another pipe, and checks
the rows, the reports, the exit status and the peak resident memory of the
process (its maximum resident set size, from wait4).

    batch_memory_test.py TEL_GEO_BATCH DATA_DIRECTORY
"""

import os
import subprocess
import sys
import threading

PEAK_LIMIT_KIB = 32 * 1024
MIB = 1 << 20
WHOLE_NUMBER = b"212-555-0100"


def repeated(unit, total):
    """`total` bytes of `unit` over and over, in pieces of about a megabyte."""
    piece = unit * max(1, MIB // len(unit))
    left = total
    while left > 0:
        yield piece[:left]
        left -= len(piece)


def lines(line, count):
    per_piece = max(1, MIB // len(line))
    while count > 0:
        n = min(count, per_piece)
        yield line * n
        count -= n


def run(program, data, arguments, pieces):
    """Exit status, rows (line count) and the first row, stderr, peak KiB."""
    process = subprocess.Popen([program, "-q", "-d", data] + arguments, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def feed():
        try:
            for piece in pieces:
                process.stdin.write(piece)
        except BrokenPipeError:
            pass
        finally:
            process.stdin.close()

    errors = []
    feeder = threading.Thread(target=feed)
    reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
    feeder.start()
    reader.start()
    row_count = 0
    head = b""
    while True:
        chunk = process.stdout.read(MIB)
        if not chunk:
            break
        if len(head) < 4096:
            head += chunk[:4096]
        row_count += chunk.count(b"\n")
    feeder.join()
    reader.join()
    _, wait_status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(wait_status)
    return process.returncode, row_count, head, errors[0].decode("utf-8", "replace"), usage.ru_maxrss


def stray_quote_file():
    yield b"name,phone\n\"Ana,212-555-0100\n"
    yield from lines(b"Bob,212-555-0100\n", 300 * MIB // 17)


def long_quoted_field_file():
    yield b"phone,note\n212-555-0100,\""
    yield from repeated(b"x", 300 * MIB)
    yield b"\"\n212-555-0100,ok\n"


# name, arguments, input, rows expected (header included), status, report wanted
CASES = [
    ("a line of 1 GB of digits", ["-f", "status"], lambda: repeated(b"2125550100", 1024 * MIB),
     2, 3, "standard input:1: the line passes 1048576 bytes"),
    ("300 MB after a quote that never closes", ["-c", "phone", "-f", "status"], stray_quote_file,
     2 + 300 * MIB // 17, 1, "standard input:2: a quote opened here is not closed"),
    ("a quoted field of 300 MB", ["-c", "phone", "-f", "status"], long_quoted_field_file,
     3, 3, "standard input:2: the record passes 1048576 bytes"),
    ("10,000,000 empty lines", [], lambda: lines(b"\n", 10_000_000), 10_000_001, 0, None),
]


def main():
    program, data = sys.argv[1], sys.argv[2]
    failures = 0
    for name, arguments, make_input, rows, status, report in CASES:
        got_status, got_rows, head, errors, peak = run(program, data, arguments, make_input())
        problems = []
        if got_status != status:
            problems.append(f"status {got_status}, not {status}")
        if got_rows != rows:
            problems.append(f"{got_rows} rows, not {rows}")
        if report is not None and report not in errors:
            problems.append(f"no report {report!r}")
        if report is None and errors:
            problems.append(f"reports {errors[:200]!r}")
        if peak > PEAK_LIMIT_KIB:
            problems.append(f"peak {peak} KiB, over {PEAK_LIMIT_KIB} KiB")
        print(f"{name}: status {got_status}, {got_rows} rows, peak {peak} KiB"
              + ("" if not problems else ": " + "; ".join(problems)))
        if problems:
            print(f"  first output: {head[:200]!r}\n  errors: {errors[:500]!r}")
            failures += 1
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
