"""What the telgeo tests share: the build under test and tel-geo-batch.

CTest runs them (tests/python/CMakeLists.txt) with the module as built on
PYTHONPATH and these set:
  TELGEO_BUILD_DIR    the build tree: its data, python/telgeo, the programs
  TELGEO_SOURCE_DIR   the source tree
  TELGEO_BATCH        tel-geo-batch, whose answers the module's must equal
"""

import csv
import io
import os
import subprocess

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


def batch_rows(numbers, fields=telgeo.ANSWER_FIELDS):
    """tel-geo-batch's answer fields (the default ones, or `fields`) for each
    line of `numbers` (str, one a line), as {field: object array}, the text
    exactly as its CSV has it."""
    text = "".join(number + "\n" for number in numbers).encode()
    done = run_batch("-f", ",".join(fields), stdin=text)
    # A row of one empty field is an empty line, which csv reads as no field.
    rows = [row or [""] for row in csv.reader(io.StringIO(done.stdout.decode(), newline=""))]
    assert rows[0] == list(fields)
    assert len(rows) == len(numbers) + 1
    table = numpy.empty((len(numbers), len(fields)), dtype=object)
    for at, row in enumerate(rows[1:]):
        assert len(row) == len(fields), row
        table[at] = row
    return {field: table[:, at] for at, field in enumerate(fields)}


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
    missing value.  An answer of "" in the frame fails, since there an empty
    answer is a missing value."""
    answers = {}
    for field in fields:
        column = placed[prefix + field]
        texts = column.to_numpy(dtype=object, copy=True)
        assert not (texts == "").any(), f"{field}: an empty answer that is not a missing value"
        texts[column.isna().to_numpy()] = ""
        answers[field] = texts
    return answers
