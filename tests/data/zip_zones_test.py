#!/usr/bin/env python3
"""data/zip-zones.csv, the time zone of each US ZIP code, as it is shipped
(and copied into the build, where TELGEO_BUILD_DIR names one), and the code
that data/refresh makes it with (data/zones/zip_table.py), run on the
hand-made fixture in tests/data/zip_zones/ and on damaged copies of it.

The fixture's tz.data is FIXTURE_LINES, zlib-compressed as the package's
file is; expected.csv was written by hand from data/README.md: the ZIPs
sorted, those whose zone is empty or no zone of tzdata left out.

    python3 -m pytest -q -p no:cacheprovider tests/data/zip_zones_test.py
"""

import csv
import os
import pathlib
import re
import sys
import zlib
import zoneinfo

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SHIPPED = ROOT / "data" / "zip-zones.csv"
README = ROOT / "data" / "README.md"
FIXTURE = ROOT / "tests" / "data" / "zip_zones"
BUILD_COPY = "tel-geo-zip-zones.csv"

# Importing the modules must leave no __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "data"))
from zones.tzdata import Tzdata  # noqa: E402
from zones.zip_table import (  # noqa: E402
    NO_ZONE, Entry, ZipDataError, build, coverage, read_zip_data, table_bytes)

FIXTURE_LINES = [
    "99950|America/Sitka|1",
    "00601|America/Puerto_Rico|0",
    "10001|America/New_York|1",
    "86040|America/Denver|0",             # Denver keeps daylight saving time: flagged
    "89024|America/Phoenix|1",            # Phoenix does not: flagged
    "96799|Pacific/Pago_Pago|0",
    "46204|America/Indiana/Indianapolis|1",
    "20001|Atlantic|1",                   # a name of no zone: left out
    "30301||1",                           # no zone: left out
    "32099|leapseconds|1",                # a file of the zoneinfo directory, no zone
    "33101|America|1",                    # a directory of it
    "60601|America/Chicago|1",
]

# ZIP codes whose zone is beyond doubt, one of each kind of place: a column
# or a row out of step shows here.
KNOWN_ZIPS = [
    ("00802", "America/St_Thomas"),       # Saint Thomas, U.S. Virgin Islands
    ("00901", "America/Puerto_Rico"),     # San Juan
    ("10001", "America/New_York"),
    ("40202", "America/Kentucky/Louisville"),
    ("46204", "America/Indiana/Indianapolis"),
    ("48226", "America/Detroit"),
    ("60601", "America/Chicago"),
    ("80202", "America/Denver"),
    ("83702", "America/Boise"),
    ("85001", "America/Phoenix"),
    ("90012", "America/Los_Angeles"),
    ("96813", "Pacific/Honolulu"),
    ("96910", "Pacific/Guam"),
    ("99501", "America/Anchorage"),
]


@pytest.fixture(scope="module")
def tzdata():
    return Tzdata()


@pytest.fixture(scope="module")
def shipped_rows():
    with open(SHIPPED, encoding="ascii", newline="") as table:
        return list(csv.reader(table))


def test_shipped_table_is_ascii_with_lf_line_ends():
    data = SHIPPED.read_bytes()
    data.decode("ascii")
    assert b"\r" not in data
    assert data.endswith(b"\n") and not data.endswith(b"\n\n")


def test_shipped_table_has_one_row_for_each_zip_in_order(shipped_rows):
    assert shipped_rows[0] == ["zip", "time_zone"]
    rows = shipped_rows[1:]
    bad = [row for row in rows if len(row) != 2 or not re.fullmatch(r"[0-9]{5}", row[0])]
    assert bad == []
    zips = [zip_code for zip_code, _ in rows]
    assert zips == sorted(set(zips)), "ZIPs out of order or twice"
    # The README's coverage is written with the table: the two must agree.
    assert f"\n{len(rows)} ZIP codes (plus the header)" in README.read_text(encoding="utf-8")


def test_every_shipped_zone_loads(shipped_rows):
    unloadable = []
    for zone in sorted({zone for _, zone in shipped_rows[1:]}):
        try:
            zoneinfo.ZoneInfo(zone)
        except (zoneinfo.ZoneInfoNotFoundError, ValueError) as error:
            unloadable.append(f"{zone}: {error}")
    assert unloadable == []


@pytest.mark.parametrize("zip_code, zone", KNOWN_ZIPS, ids=[zip_code for zip_code, _ in KNOWN_ZIPS])
def test_known_zips_have_their_zone(shipped_rows, zip_code, zone):
    assert dict(shipped_rows[1:]).get(zip_code) == zone


def test_the_build_copies_the_shipped_table():
    build = os.environ.get("TELGEO_BUILD_DIR")
    if not build:
        pytest.skip("TELGEO_BUILD_DIR names no build to look in")
    assert (pathlib.Path(build) / BUILD_COPY).read_bytes() == SHIPPED.read_bytes()


def test_reads_every_line_of_the_fixture():
    entries = read_zip_data((FIXTURE / "tz.data").read_bytes(), "tz.data")
    assert zlib.decompress((FIXTURE / "tz.data").read_bytes()).decode("ascii") \
        == "".join(f"{line}\n" for line in FIXTURE_LINES), "the fixture is not the one listed"
    assert entries == [Entry(*line.split("|")[:2], line.endswith("1")) for line in FIXTURE_LINES]


def test_fixture_gives_the_hand_made_table(tzdata):
    table = build(read_zip_data((FIXTURE / "tz.data").read_bytes(), "tz.data"), tzdata)
    assert table_bytes(table) == (FIXTURE / "expected.csv").read_bytes()
    assert table.left_out == {"Atlantic": 1, NO_ZONE: 1, "leapseconds": 1, "America": 1}
    assert [entry.zip for entry in table.dst_disagrees] == ["86040", "89024"]
    text = coverage(table, tzdata)
    assert text.startswith("8 ZIP codes (plus the header), 00601 to 99950, in 8 zones")
    assert "4 left out" in text
    assert "86040 (America/Denver, flag 0), 89024 (America/Phoenix, flag 1)" \
        in " ".join(text.split())
    assert "| America/Indiana/Indianapolis | 1 | US, Eastern - IN (most areas) |" in text
    assert "| America/Puerto_Rico | 1 | PR |" in text


def compressed(text):
    return zlib.compress(text.encode("ascii"))


DAMAGED = [
    ("not compressed", b"00501|America/New_York|1\n", "not zlib-compressed ASCII"),
    ("not ASCII", zlib.compress("00501|América/New_York|1\n".encode("utf-8")),
     "not zlib-compressed ASCII"),
    ("empty", compressed(""), "no entries"),
    ("last line not ended", compressed("00501|America/New_York|1"), "the last line does not end"),
    ("a field too many", compressed("00501|America/New_York|1|-18000\n"),
     "line 1: '00501|America/New_York|1|-18000' is not ZIP|zone|0 or 1"),
    ("a ZIP of four digits", compressed("0501|America/New_York|1\n"), "line 1:"),
    ("a ZIP+4", compressed("00501-0001|America/New_York|1\n"), "line 1:"),
    ("a flag other than 0 or 1", compressed("00501|America/New_York|yes\n"), "line 1:"),
    ("an empty line", compressed("00501|America/New_York|1\n\n"), "line 2: '' is not"),
    ("a ZIP twice", compressed("00501|America/New_York|1\n00501|America/Chicago|1\n"),
     "line 2: ZIP 00501 twice"),
]


@pytest.mark.parametrize("data, message", [pytest.param(data, message, id=name)
                                           for name, data, message in DAMAGED])
def test_damaged_data_is_refused_with_its_reason(data, message):
    with pytest.raises(ZipDataError) as refusal:
        read_zip_data(data, "tz.data")
    assert str(refusal.value).startswith("tz.data: ")
    assert message in str(refusal.value)


def test_data_with_no_zone_tzdata_has_is_refused(tzdata):
    entries = read_zip_data(compressed("00501|Atlantic|1\n00544||1\n"), "tz.data")
    with pytest.raises(ZipDataError, match="no ZIP has a zone that tzdata has"):
        build(entries, tzdata)


if __name__ == "__main__":
    sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", __file__]))
