#!/usr/bin/env python3
"""tel-geo-batch on awkward CSV: every record Python's csv module reads (default
dialect, file opened with newline='') must come out as exactly one row, in
order, holding that record's fields, in CSV and in JSON Lines alike.

The inputs are raw text, some of it malformed on purpose: a few dozen files
made from a fixed seed, and a table of hand-written ones for the nastiest
spots.  Irregular records (a quote in an unquoted field, text after a closing
quote, a quote never closed, more fields than the header) must be reported on
stderr against their file and make the exit status 1.

Standard library only:
  python3 tests/tools/tel-geo-batch/batch_csv_records_test.py BATCH_PROGRAM DATA_DIR
"""

import csv
import io
import json
import os
import random
import re
import subprocess
import sys
import tempfile

HEADER = ["id", "phone", "note"]
ANSWER = ["place", "code", "status"]
STATUSES = {"found", "not-found", "invalid"}
PHONES = ["(212) 555-0100", "+1 418 368 2000", "876-957-1234 x3", "1-212-FLOWERS",
          "212.555.0199", "(999) 555-0100", "+44 20 7946 0958", "555-0100", "n/a", ""]
WORDS = ["plain", "Gaspé", "字", "a b", "x", "", "Saint-Éphrem", " lead"]
EOLS = ["\n", "\r\n", "\r"]

# Hand-written files: (name, text, irregular).
CASES = [
    ("after_close_mid_record", 'id,phone,note\n1,"a" b,x\n2,212 555 0100,y\n', True),
    ("after_close_then_quote", 'id,phone,note\n1,"a"b"c,x\n', True),
    ("open_at_eof", 'id,phone,note\n1,212-555-0100,"never closed\n2,3,4\r\n5', True),
    ("open_at_eof_after_doubled", 'id,phone,note\n1,"say ""hi"", then\r\n', True),
    ("lone_cr_ends", "id,phone,note\r1,(212) 555-0100,a\r2,x,b\r\r3,,c", False),
    ("empty_line_between", "id,phone,note\n1,a,b\n\n2,c,d\n\r\n3,e,f\n", False),
    ("bom_before_header", "\ufeffid,phone,note\r\n1,+1 876 957 1234,z\r\n", False),
    ("line_ends_in_quotes", 'id,phone,note\n1,"212\r555\n0100","x\r\ny"\n', False),
    ("stray_quote", 'id,phone,note\n1,a"b,c\n', True),
    ("short_and_long", "id,phone,note\n1\n,\n1,2,3,4,5\n", True),
    ("empty_quoted", 'id,phone,note\n""\n"",""\n', False),
]


def random_field(rng, pool, clean):
    """One field's raw text and whether it is irregular."""
    word, other = rng.choice(pool), rng.choice(WORDS)
    kind = rng.randrange(10)
    if clean and kind in (3, 4):
        kind = 9
    if kind == 0:
        return '"%s, %s"' % (word, other), False
    if kind == 1:
        return '"say ""%s"""' % word, False
    if kind == 2:
        return '"%s%s%s"' % (word, rng.choice(EOLS), other), False
    if kind == 3:
        return 'a"%s' % word, True
    if kind == 4:
        return '"%s"%s' % (word, rng.choice([" b", "b", ' b"c'])), True
    return word, False


def random_file(rng):
    """The raw text of one file and whether any of its records is irregular.
    About a third of the files are kept regular, so that reports are checked
    for the files that must have none too."""
    clean = rng.random() < 0.35
    text = ("\ufeff" if rng.random() < 0.3 else "") + ",".join(HEADER) + rng.choice(EOLS)
    irregular = False
    for _ in range(rng.randint(2, 12)):
        if rng.random() < 0.1:
            text += rng.choice(EOLS)
            continue
        width = rng.choice([1, 2, 3, 3, 3] if clean else [1, 2, 3, 3, 3, 3, 4, 5])
        fields = [random_field(rng, PHONES if col == 1 else WORDS, clean)
                  for col in range(width)]
        irregular |= width > 3 or any(bad for _, bad in fields)
        text += ",".join(raw for raw, _ in fields) + rng.choice(EOLS)
    if not clean and rng.random() < 0.2:
        text += '99,%s,"left open, then%sa last line' % (rng.choice(PHONES), rng.choice(EOLS))
        irregular = True
    elif rng.random() < 0.5:
        text = text.rstrip("\r\n")
    return text, irregular


def python_records(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def run(program, data_dir, cwd, names, json_mode):
    args = [program, "-d", data_dir, "-c", "phone", "-f", ",".join(ANSWER)] + \
        (["--json"] if json_mode else []) + names
    done = subprocess.run(args, cwd=cwd, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")


def answer_problem(place, code, status):
    if status not in STATUSES:
        return "status %r" % status
    if status == "found" and not (place and code):
        return "found without a place and code"
    if status != "found" and (place or code):
        return "place or code without found"
    return None


def check(program, data_dir, label, files, failures):
    """Runs both modes over files ({name: (text, irregular)}) at once."""
    with tempfile.TemporaryDirectory() as tmp:
        expected, line_counts = [], {}
        for name, (text, _) in files.items():
            with open(os.path.join(tmp, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
            records = python_records(os.path.join(tmp, name))
            assert records[0] == HEADER, (name, records[0])
            expected += [(name, i, rec) for i, rec in enumerate(records[1:], 1)]
            line_counts[name] = len(re.split(r"\r\n|\r|\n", text))
        irregular = {name for name, (_, bad) in files.items() if bad}
        names = list(files)
        outputs = {}
        for json_mode in (False, True):
            mode = "json" if json_mode else "csv"
            exit_status, out, err = run(program, data_dir, tmp, names, json_mode)

            def fail(message):
                failures.append("%s, %s mode: %s" % (label, mode, message))

            if exit_status != (1 if irregular else 0):
                fail("exit status %d, irregular files %s" % (exit_status, sorted(irregular)))
            reported = set()
            for line in err.splitlines():
                m = re.match(r"tel-geo-batch: ([^:]+):(\d+): ", line)
                if not m or m[1] not in files or not 1 <= int(m[2]) <= line_counts[m[1]]:
                    fail("stderr line %r" % line)
                else:
                    reported.add(m[1])
            if reported != irregular:
                fail("reported %s, irregular %s" % (sorted(reported), sorted(irregular)))
            if json_mode:
                lines = out.split("\n")
                if lines[-1] != "":
                    fail("output does not end with a line end")
                rows = [json.loads(line, object_pairs_hook=list) for line in lines[:-1]]
            else:
                rows = list(csv.reader(io.StringIO(out, newline="")))
                if rows[:1] != [HEADER + ANSWER]:
                    fail("header %r" % rows[:1])
                rows = rows[1:]
            if len(rows) != len(expected):
                fail("%d rows for %d records" % (len(rows), len(expected)))
            answers = []
            for (name, index, rec), row in zip(expected, rows):
                shown = "%s record %d: Python's %r, program's %r" % (name, index, rec, row)
                keys = want_keys = None
                if json_mode:
                    keys, row = [k for k, _ in row], [v for _, v in row]
                    want_keys = HEADER + ANSWER + [str(n) for n in range(4, len(rec) + 1)]
                if (len(row) < 6 or keys != want_keys
                        or row[:3] + row[6:] != (rec + ["", "", ""])[:3] + rec[3:]):
                    fail(shown)
                    answers.append(None)
                    continue
                place, code, status = row[3:6]
                if json_mode and status != "found" and (place, code) != (None, None):
                    fail(shown + " (place and code not null)")
                place, code = place or "", code or ""
                problem = answer_problem(place, code, status)
                if problem:
                    fail("%s (%s)" % (shown, problem))
                answers.append((place, code, status))
            outputs[mode] = answers
        if outputs["csv"] != outputs["json"]:
            failures.append("%s: the CSV and JSON answers differ" % label)
        return outputs["csv"]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: batch_csv_records_test.py BATCH_PROGRAM DATA_DIR")
    program, data_dir = (os.path.abspath(a) for a in sys.argv[1:])
    failures = []

    rng = random.Random(20240611)
    generated = {"g%02d.csv" % n: random_file(rng) for n in range(40)}
    answers = check(program, data_dir, "generated files", generated, failures)
    seen = {answer[2] for answer in answers if answer}
    if seen != STATUSES:
        failures.append("the generated files only met the statuses %s" % sorted(seen))
    if not any(bad for _, bad in generated.values()):
        failures.append("the generated files hold no irregular record")

    for name, text, irregular in CASES:
        check(program, data_dir, name, {name + ".csv": (text, irregular)}, failures)

    for failure in failures[:30]:
        print("FAIL", failure)
    if failures:
        sys.exit("%d failure(s)" % len(failures))
    print("%d generated files and %d hand-written ones: every record one row" %
          (len(generated), len(CASES)))


if __name__ == "__main__":
    main()
