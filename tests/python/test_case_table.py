"""tel-geo-batch's own table of written numbers and their answers
(tests/tools/tel-geo-batch/answer_cases.csv: each row is the batch's CSV row for
its number on the build's data, the default fields first, then those given
only when asked for), read as it is and placed by the module, field by field,
one number at a time and as a column."""

import csv
import os

import pytest

import telgeo
from conftest import SOURCE_DIR, assert_same_answers

CASE_TABLE = os.path.join(SOURCE_DIR, "tests", "tools", "tel-geo-batch", "answer_cases.csv")


@pytest.fixture(scope="module")
def table():
    # A table that is not where it should be fails the test: a skip would
    # hide a moved table.
    assert os.path.exists(CASE_TABLE), f"{CASE_TABLE} is missing"
    with open(CASE_TABLE, encoding="utf-8", newline="") as table:
        rows = list(csv.reader(table))
    header = tuple(rows[0])
    assert header[:len(telgeo.FIELDS)] == telgeo.FIELDS, "the case table's header is the batch's"
    assert set(header[1:]) <= set(telgeo.ALL_ANSWER_FIELDS), header
    assert len(rows) > 1
    return header, rows[1:]


def test_each_number_alone(placer, table):
    _, cases = table
    for row in cases:
        assert tuple(placer.place(row[0])) == tuple(row[:len(telgeo.FIELDS)]), row[0]


def test_the_numbers_as_a_column(placer, table):
    header, cases = table
    numbers = [row[0] for row in cases]
    expected = {field: [row[at] for row in cases] for at, field in enumerate(header)
                if field != "number"}
    assert_same_answers(placer.place_many(numbers, fields=header[1:]), expected, numbers)
    by_default = {field: expected[field] for field in telgeo.ANSWER_FIELDS}
    assert_same_answers(placer.place_many(numbers), by_default, numbers)
