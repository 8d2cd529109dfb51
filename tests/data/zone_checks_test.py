#!/usr/bin/env python3
"""The rules that list the zones to check of data/nanp-answers.csv
(data/zones/checks.py), on rows made up for each rule and on the shipped
table, against the system's tzdata.

    python3 -m pytest -q -p no:cacheprovider tests/data/zone_checks_test.py
"""

import collections
import csv
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ANSWERS = ROOT / "data" / "nanp-answers.csv"
README = ROOT / "data" / "README.md"

# Importing the modules must leave no __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "data"))
from zones import checks  # noqa: E402
from zones.tzdata import Tzdata  # noqa: E402

Answer = collections.namedtuple("Answer", "place code country time_zone")

# (prefix, place, code, country, zones, the zones the case quotes or None for
# no case).
ROWS = [
    # The place's own zone keeps another clock than the one given.
    ("867667", "Whitehorse", "YT", "CA", "America/Vancouver",
     ["America/Whitehorse", "America/Vancouver"]),
    ("807597", "Atikokan", "ON", "CA", "America/Toronto",
     ["America/Atikokan", "America/Toronto"]),
    ("208319", "Boise", "ID", "US", "America/Boise America/Los_Angeles",
     ["America/Boise", "America/Los_Angeles"]),
    # Its own zone differs, but not its clock: nothing to check.
    ("313224", "Detroit", "MI", "US", "America/New_York", None),
    ("867979", "Iqaluit", "NU", "CA", "America/Toronto", None),
    # A town named as a zone's city in another state: not that city.
    ("303673", "Louisville", "CO", "US", "America/Denver", None),
    ("315695", "Phoenix", "NY", "US", "America/New_York", None),
    # An area code's fallback with several zones, and the same zones on a
    # longer row, which is counted apart.
    ("709", "Newfoundland and Labrador", "NL", "CA", "America/Puerto_Rico America/St_Johns",
     ["America/Puerto_Rico", "America/St_Johns"]),
    ("2083", "Idaho", "ID", "US", "America/Boise America/Los_Angeles", None),
    ("212", "New York", "NY", "US", "America/New_York", None),
    # A zone of another country.
    ("876", "Jamaica", "JM", "JM", "America/New_York", ["America/New_York"]),
    # No place, no zone.
    ("800", "", "", "", "", None),
]


@pytest.fixture(scope="module")
def tzdata():
    return Tzdata()


def rows_of(table):
    return [(prefix, Answer(place, code, country, zones))
            for prefix, place, code, country, zones, _ in table]


@pytest.fixture(scope="module")
def found(tzdata):
    return {case.prefixes[0]: case for case in checks.cases(rows_of(ROWS), tzdata)}


@pytest.mark.parametrize("prefix, quoted", [pytest.param(row[0], row[5], id=f"{row[0]} {row[1]}")
                                            for row in ROWS])
def test_each_rule_finds_its_rows_and_no_others(found, prefix, quoted):
    if quoted is None:
        assert prefix not in found
    else:
        assert found[prefix].quoted == quoted


def test_each_case_says_why(found):
    assert found["867667"].reasons == [
        "the place's own zone is America/Whitehorse; America/Vancouver keeps another clock"]
    assert found["709"].reasons == ["an area code's fallback with several zones"]
    assert found["876"].reasons == ["America/New_York is not of JM"]


def test_rows_of_one_place_and_reason_are_one_case(tzdata):
    rows = rows_of([
        ("867393", "Whitehorse", "YT", "CA", "America/Vancouver", None),
        ("867667", "Whitehorse", "YT", "CA", "America/Vancouver", None),
        ("867993", "Dawson", "YT", "CA", "America/Vancouver", None),
    ])
    assert [case.prefixes for case in checks.cases(rows, tzdata)] == \
        [["867393", "867667"], ["867993"]]


def test_markdown_quotes_tzdata_and_counts_the_other_rows(tzdata):
    text = checks.markdown(rows_of(ROWS), tzdata)
    assert ('| 867667 | Whitehorse, YT, CA | America/Vancouver | the place\'s own zone is '
            'America/Whitehorse; America/Vancouver keeps another clock | '
            'America/Whitehorse "MST - Yukon (east)"; '
            'America/Vancouver "Pacific - BC (most areas)" |') in text.splitlines()
    assert '| America/New_York (of US "Eastern (most areas)") |' in text
    assert "do not tell the time: Idaho, ID." in " ".join(text.split())


def test_the_readme_lists_the_shipped_tables_cases(tzdata):
    with open(ANSWERS, encoding="utf-8", newline="") as table:
        rows = [(row["prefix"], Answer(row["place"], row["code"], row["country"],
                                       row["time_zone"])) for row in csv.DictReader(table)]
    text = checks.markdown(rows, tzdata)
    assert "| 867393 867456 867633 867667 867668 | Whitehorse, YT, CA |" in text
    assert "| 709 879 | Newfoundland and Labrador, NL, CA |" in text
    assert text in README.read_text(encoding="utf-8"), \
        "data/README.md's zones to check are not the shipped table's: run data/refresh"


if __name__ == "__main__":
    sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", __file__]))
