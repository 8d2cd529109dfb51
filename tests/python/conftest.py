"""What the telgeo tests share: the build under test and tel-geo-batch.

CTest runs them (tests/python/CMakeLists.txt) with the module as built on
PYTHONPATH and these set:
  TELGEO_BUILD_DIR    the build tree: its data, python/telgeo, the programs
  TELGEO_SOURCE_DIR   the source tree
  TELGEO_BATCH        tel-geo-batch, whose answers the module's must equal
"""

import csv
import datetime
import io
import os
import subprocess
import threading

import numpy
import pytest

import telgeo

BUILD_DIR = os.environ["TELGEO_BUILD_DIR"]
SOURCE_DIR = os.environ["TELGEO_SOURCE_DIR"]
BATCH = os.environ["TELGEO_BATCH"]


@pytest.fixture(scope="session")
def placer():
    return telgeo.Placer(BUILD_DIR)


def run_batch(*arguments, stdin=b"", directory=BUILD_DIR, check=True):
    """tel-geo-batch -d DIRECTORY ARGUMENTS..., quiet: the finished process."""
    done = subprocess.run([BATCH, "-q", "-d", directory, *arguments], input=stdin,
                          capture_output=True)
    if check:
        assert done.returncode == 0, done.stderr.decode()
    return done


def batch_rows(numbers, fields=telgeo.ANSWER_FIELDS, arguments=()):
    """tel-geo-batch's answer fields (the default ones, or `fields`) for each
    line of `numbers` (str, one a line), as {field: object array}, the text
    exactly as its CSV has it; `arguments` go before, such as --at."""
    text = "".join(number + "\n" for number in numbers).encode()
    done = run_batch(*arguments, "-f", ",".join(fields), stdin=text)
    # A row of one empty field is an empty line, which csv reads as no field.
    rows = [row or [""] for row in csv.reader(io.StringIO(done.stdout.decode(), newline=""))]
    assert rows[0] == list(fields)
    assert len(rows) == len(numbers) + 1
    table = numpy.empty((len(numbers), len(fields)), dtype=object)
    for at, row in enumerate(rows[1:]):
        assert len(row) == len(fields), row
        table[at] = row
    return {field: table[:, at] for at, field in enumerate(fields)}


def in_threads(work, count=4):
    """[work(0), ..., work(count - 1)], each run in a thread of its own, all
    at once."""
    results = [None] * count

    def run(at):
        results[at] = work(at)

    threads = [threading.Thread(target=run, args=(at,)) for at in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def utc_text(instant):
    """An instant as the batch writes it: 2026-12-15T02:00:00Z."""
    return instant.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def batch_texts(answers):
    """Answers from place_many as the batch's CSV has them: its datetimes
    (which must be in UTC) as UTC instants, None as ""."""
    texts = {}
    for field, values in answers.items():
        column = numpy.empty(len(values), dtype=object)
        for at, value in enumerate(values):
            if isinstance(value, datetime.datetime):
                assert value.tzinfo is datetime.timezone.utc, (field, value)
                value = utc_text(value)
            column[at] = "" if value is None else value
        texts[field] = column
    return texts


def assert_same_answers(actual, expected, numbers):
    """Field by field; a difference is shown with the numbers it is for."""
    assert set(actual) == set(expected)
    for field in expected:
        assert len(actual[field]) == len(numbers), field
        differ = numpy.flatnonzero(numpy.asarray(actual[field], dtype=object) != expected[field])
        shown = [(numbers[i], actual[field][i], expected[field][i]) for i in differ[:5]]
        assert not len(differ), f"{field}: {len(differ)} differ, first (number, got, batch): {shown}"


def frame_answers(placed, fields, prefix=""):
    """The answer columns of a frame from telgeo.pandas as {field: object
    array} with the text tel-geo-batch's CSV has: "" where the frame holds a
    missing value, instants as UTC instants.  An answer of "" in the frame fails, since there an empty
    answer is a missing value."""
    answers = {}
    for field in fields:
        column = placed[prefix + field]
        if str(column.dtype) == "datetime64[ns, UTC]":
            column = column.dt.strftime("%Y-%m-%dT%H:%M:%SZ")
        texts = column.to_numpy(dtype=object, copy=True)
        assert not (texts == "").any(), f"{field}: an empty answer that is not a missing value"
        texts[column.isna().to_numpy()] = ""
        answers[field] = texts
    return answers
