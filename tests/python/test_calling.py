"""The fields of when to call (utc_offset, local_time, callable,
callable_from, callable_until) and postal codes' zones standing in: for
every set of zones the shipped table names, at instants spread over two
years and across the nights the clocks change, against a reference worked
out with Python's own zoneinfo and against tel-geo-batch; the keywords'
mistakes, with the batch's words."""

import bisect
import csv
import datetime
import io
import os
import warnings
import zoneinfo

import dask.dataframe
import numpy
import pandas
import pytest

import telgeo
import telgeo.pandas
from conftest import (SOURCE_DIR, assert_same_answers, batch_texts, frame_answers, in_threads,
                      run_batch, utc_text)

UTC = datetime.timezone.utc
TIME_FIELDS = [field for field in telgeo.ALL_ANSWER_FIELDS
               if telgeo.FIELD_SOURCES[field] == "instant"]
DAY = datetime.timedelta(days=1)


def utc(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


# --- A reference, from zoneinfo: each zone's window on each local day, as
# UTC instants, and what all the zones of a number have in common.

def first_reaching(zone, local):
    """The first instant at which the clock of `zone` reads `local` or later:
    the earlier of a reading that happens twice, the moment the clocks skip
    past one that never happens."""
    readings = [local.replace(tzinfo=zone, fold=fold).astimezone(UTC) for fold in (0, 1)]
    happen = [instant for instant in readings
              if instant.astimezone(zone).replace(tzinfo=None) == local]
    if happen:
        return min(happen)
    # Skipped: between the two readings, the first second whose clock is past it.
    low, high = (int(instant.timestamp()) for instant in sorted(readings))
    while high - low > 1:
        middle = (low + high) // 2
        clock = datetime.datetime.fromtimestamp(middle, zone).replace(tzinfo=None)
        low, high = (low, middle) if clock >= local else (middle, high)
    return datetime.datetime.fromtimestamp(high, UTC)


def minutes_of(window):
    start, end = window.split("-")
    return [int(clock[:2]) * 60 + int(clock[3:]) for clock in (start, end)]


def zone_windows(zone, window, first_day, last_day):
    """[(start, end)] in UTC of the window on each local day of `zone`."""
    start, end = minutes_of(window)
    stretches = []
    day = first_day
    while day <= last_day:
        midnight = datetime.datetime.combine(day, datetime.time())
        stretch = (first_reaching(zone, midnight + datetime.timedelta(minutes=start)),
                   first_reaching(zone, midnight + datetime.timedelta(minutes=end)))
        if stretch[0] < stretch[1]:
            stretches.append(stretch)
        day += DAY
    return stretches


def common(first, second):
    """The stretches that two sorted lists both cover."""
    both, a, b = [], 0, 0
    while a < len(first) and b < len(second):
        start, end = max(first[a][0], second[b][0]), min(first[a][1], second[b][1])
        if start < end:
            both.append((start, end))
        if first[a][1] < second[b][1]:
            a += 1
        else:
            b += 1
    return both


def offset_text(offset):
    minutes = int(offset.total_seconds()) // 60
    return f"{'-' if minutes < 0 else '+'}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}"


# The library looks for a callable stretch at least 8 days ahead, and as it
# works days out in blocks, at times three weeks more: one that starts
# between may or may not be found.
SURELY_FOUND = 8 * DAY
SURELY_NOT_FOUND = 27 * DAY


class Reference:
    """What the time fields must be for a set of zones under a window."""

    def __init__(self, zone_names, window, first_day, last_day):
        self.zones = [zoneinfo.ZoneInfo(name) for name in zone_names.split()]
        stretches = None
        for zone in self.zones:
            own = zone_windows(zone, window, first_day, last_day)
            stretches = own if stretches is None else common(stretches, own)
        self.stretches = stretches
        self.ends = [end for _, end in stretches]

    def at(self, instant):
        """The fields as the batch writes them, or None where the reference
        cannot tell (a stretch starting at the edge of the days looked at)."""
        offsets = []
        for zone in self.zones:
            offset = instant.astimezone(zone).utcoffset()
            if offset not in offsets:
                offsets.append(offset)
        fields = {
            "utc_offset": " ".join(offset_text(offset) for offset in offsets),
            "local_time": " ".join((instant + offset).strftime("%Y-%m-%dT%H:%M:%S")
                                   + offset_text(offset) for offset in offsets),
            "callable": "no", "callable_from": "", "callable_until": "",
        }
        found = bisect.bisect_right(self.ends, instant)
        if found < len(self.stretches):
            start, end = self.stretches[found]
            if start - instant <= SURELY_FOUND:
                fields.update(callable="yes" if start <= instant else "no",
                              callable_from=utc_text(max(start, instant)),
                              callable_until=utc_text(end))
                return fields
            if start - instant < SURELY_NOT_FOUND:
                return None
        return fields


# --- The numbers and instants.

def shipped_zone_sets():
    """{time_zone value of data/nanp-answers.csv: its rows' prefixes}."""
    with open(os.path.join(SOURCE_DIR, "data", "nanp-answers.csv"), encoding="utf-8") as table:
        prefixes = {}
        for row in csv.DictReader(table):
            if row["time_zone"]:
                prefixes.setdefault(row["time_zone"], []).append(row["prefix"])
    return prefixes


@pytest.fixture(scope="module")
def zone_numbers(placer):
    """{zone set: a number the table places in those zones}, for every set."""
    candidates = {zones: [prefix + "5550100"[len(prefix) - 3:] for prefix in prefixes[:40]]
                  for zones, prefixes in shipped_zone_sets().items()}
    numbers = {}
    for zones, tries in candidates.items():
        placed = placer.place_many(tries, fields="time_zone")["time_zone"]
        numbers[zones] = tries[list(placed).index(zones)]
    return numbers


# The nights the clocks change in the plan's zones that change them, every
# half hour of the UTC hours in which they do.
CHANGE_NIGHTS = ["2026-03-08", "2026-11-01", "2027-03-14", "2027-11-07"]


def spread_instants():
    """About 400 instants: two years at uneven hours, the nights the clocks
    change, and the edges of a day's window in New York."""
    start = datetime.datetime(2026, 1, 1, 0, 7, tzinfo=UTC)
    instants = [start + datetime.timedelta(hours=61 * i + 5 * (i % 7), minutes=17 * (i % 4))
                for i in range(285)]
    for night in CHANGE_NIGHTS:
        midnight = utc(night + "T03:00:00Z")
        instants += [midnight + datetime.timedelta(minutes=30 * i) for i in range(19)]
    instants += [utc(text) for text in ("2026-12-14T13:00:00Z", "2026-12-14T12:59:59Z",
                                        "2026-12-15T02:00:00Z", "2026-12-15T01:59:59Z",
                                        "2026-07-01T12:00:00Z", "2026-07-02T01:00:00Z")]
    assert all(instant.year in (2026, 2027) for instant in instants)
    return instants


INSTANTS = spread_instants()


@pytest.fixture(scope="module")
def rows(zone_numbers):
    """Every zone set at every instant: (zone sets, numbers, instants)."""
    zone_sets = [zones for zones in sorted(zone_numbers) for _ in INSTANTS]
    numbers = [zone_numbers[zones] for zones in zone_sets]
    return zone_sets, numbers, INSTANTS * len(zone_numbers)


# Two windows: the default, and one that starts and ends in the hours the
# clocks skip or repeat where they change at 02:00.
WINDOWS = ["08:00-21:00", "01:30-02:30"]


@pytest.fixture(scope="module", params=WINDOWS)
def window(request):
    return request.param


@pytest.fixture(scope="module")
def references(zone_numbers, window):
    first, last = datetime.date(2025, 12, 25), datetime.date(2028, 1, 20)
    return {zones: Reference(zones, window, first, last) for zones in zone_numbers}


def test_every_zone_set_of_the_table_has_a_number(zone_numbers):
    assert len(zone_numbers) == len(shipped_zone_sets()) > 40
    assert any(" " in zones for zones in zone_numbers)


def test_time_fields_are_zoneinfos_at_every_instant(placer, rows, window, references):
    zone_sets, numbers, instants = rows
    placed = batch_texts(placer.place_many(numbers, fields=TIME_FIELDS, at=instants,
                                           window=window))
    told = 0
    for at, (zones, instant) in enumerate(zip(zone_sets, instants)):
        expected = references[zones].at(instant)
        if expected is None:
            continue
        told += 1
        got = {field: placed[field][at] for field in TIME_FIELDS}
        assert got == expected, (zones, numbers[at], utc_text(instant), window)
    assert told > 0.95 * len(numbers)


def test_time_fields_are_the_batchs(tmp_path, placer, rows, window):
    zone_sets, numbers, instants = rows
    path = tmp_path / "calls.csv"
    with open(path, "w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["phone", "started"])
        writer.writerows(zip(numbers, map(utc_text, instants)))
    batch = run_batch("-c", "phone", "--at-column", "started", "--window", window,
                      "-f", ",".join(TIME_FIELDS), str(path))
    table = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))
    assert table[0] == ["phone", "started", *TIME_FIELDS]
    expected = {field: numpy.array([row[2 + at] for row in table[1:]], dtype=object)
                for at, field in enumerate(TIME_FIELDS)}
    # The instants as the batch read them: text, in a NumPy array of str.
    texts = numpy.array([utc_text(instant) for instant in instants])
    placed = placer.place_many(numbers, fields=TIME_FIELDS, at=texts, window=window)
    assert_same_answers(batch_texts(placed), expected, numbers)


def test_one_instant_for_all_is_each_its_own(placer, zone_numbers):
    numbers = list(zone_numbers.values()) + ["1-800-FLOWERS", "911", "(999) 555-0100"]
    for instant in INSTANTS[::37]:
        one = placer.place_many(numbers, fields=TIME_FIELDS, at=instant)
        each = placer.place_many(numbers, fields=TIME_FIELDS, at=[instant] * len(numbers))
        assert_same_answers(batch_texts(one), batch_texts(each), numbers)


# The examples of one instant: 2026-12-14T13:30:00Z.
EXAMPLES = [
    ("(212) 555-0100", "-05:00", "2026-12-14T08:30:00-05:00", "yes", "2026-12-14T13:30:00Z",
     "2026-12-15T02:00:00Z"),
    ("(208) 300-0000", "-07:00 -08:00", "2026-12-14T06:30:00-07:00 2026-12-14T05:30:00-08:00",
     "no", "2026-12-14T16:00:00Z", "2026-12-15T04:00:00Z"),
    ("(709) 256-0000", "-03:30", "2026-12-14T10:00:00-03:30", "yes", "2026-12-14T13:30:00Z",
     "2026-12-15T00:30:00Z"),
    ("(808) 555-0100", "-10:00", "2026-12-14T03:30:00-10:00", "no", "2026-12-14T18:00:00Z",
     "2026-12-15T07:00:00Z"),
    ("(671) 555-0100", "+10:00", "2026-12-14T23:30:00+10:00", "no", "2026-12-14T22:00:00Z",
     "2026-12-15T11:00:00Z"),
    ("1-800-FLOWERS", "", "", "", "", ""),
]
EXAMPLE_AT = "2026-12-14T13:30:00Z"


@pytest.mark.parametrize("example", EXAMPLES, ids=[example[0] for example in EXAMPLES])
def test_the_examples_of_one_instant(placer, example):
    number, *texts = example
    expected = dict(zip(TIME_FIELDS, texts))
    answer = placer.place(number, fields=TIME_FIELDS, at=EXAMPLE_AT)
    assert list(answer) == TIME_FIELDS
    assert {field: value[0] for field, value in batch_texts(
        {field: [value] for field, value in answer.items()}).items()} == expected
    many = batch_texts(placer.place_many([number], fields=TIME_FIELDS, at=utc(EXAMPLE_AT)))
    assert {field: values[0] for field, values in many.items()} == expected


def test_instants_come_in_every_form_the_batch_reads(placer):
    # The same instant, however it is given; and the second it falls in.
    forms = [EXAMPLE_AT, EXAMPLE_AT.encode(), "2026-12-14T08:30:00-05:00", "2026-12-14 13:30:00Z",
             "2026-12-14T13:30:00.999Z", 1797255000, 1797255000.75, numpy.int64(1797255000),
             utc(EXAMPLE_AT), utc("2026-12-14T13:30:00.999+00:00"),
             utc(EXAMPLE_AT).astimezone(zoneinfo.ZoneInfo("Asia/Tokyo"))]
    expected = placer.place("(208) 300-0000", fields=TIME_FIELDS, at=EXAMPLE_AT)
    assert expected["callable_from"] == utc("2026-12-14T16:00:00Z")
    for form in forms:
        assert placer.place("(208) 300-0000", fields=TIME_FIELDS, at=form) == expected, form
    column = placer.place_many(["(208) 300-0000"] * len(forms), fields=TIME_FIELDS, at=forms)
    for field in TIME_FIELDS:
        assert set(column[field]) == {expected[field]}, field


@pytest.mark.parametrize("local, zone", [
    ("2026-12-14T07:30:00", "America/Chicago"),
    (datetime.datetime(2026, 12, 14, 7, 30), "America/Chicago"),
    (numpy.datetime64("2026-12-14T13:30:00"), "UTC"),
    ("2026-12-14 22:30", "Asia/Tokyo"),
])
def test_a_clock_reading_without_a_zone_is_read_in_at_zone(placer, local, zone):
    assert (placer.place("(212) 555-0100", fields=TIME_FIELDS, at=local, at_zone=zone)
            == placer.place("(212) 555-0100", fields=TIME_FIELDS, at=EXAMPLE_AT))


def test_the_default_instant_is_now(placer):
    before = datetime.datetime.now(UTC).replace(microsecond=0)
    answer = placer.place("(212) 555-0100", fields="local_time,callable_from,callable_until")
    after = datetime.datetime.now(UTC)
    local = datetime.datetime.fromisoformat(answer["local_time"])
    assert before <= local <= after
    assert before <= answer["callable_from"] < answer["callable_until"]


def test_place_gives_its_answer_unless_fields_are_asked(placer):
    answer = placer.place("(212) 555-0100", at=EXAMPLE_AT)
    assert isinstance(answer, telgeo.Answer) and answer == placer.place("(212) 555-0100")
    asked = placer.place("(212) 555-0100", fields="callable,place")
    assert asked == {"callable": asked["callable"], "place": "New York"}
    assert placer.place("(212) 555-0100", fields=["e164"]) == {"e164": "+12125550100"}


# --- Postal codes: the zone of a US ZIP code stands for the number's.

POSTAL = [
    # number, postal code, time_zone, zone_source, utc_offset at EXAMPLE_AT
    ("(208) 300-0000", "83814", "America/Los_Angeles", "postal-code", "-08:00"),
    ("(208) 300-0000", 83814, "America/Los_Angeles", "postal-code", "-08:00"),
    ("(208) 300-0000", " 83814-1234 ", "America/Los_Angeles", "postal-code", "-08:00"),
    ("(208) 300-0000", 2134, "America/New_York", "postal-code", "-05:00"),
    ("(208) 300-0000", 2134.0, "America/New_York", "postal-code", "-05:00"),
    ("(208) 300-0000", 21341234, "America/New_York", "postal-code", "-05:00"),
    ("(208) 300-0000", "2134", "America/Boise America/Los_Angeles", "area-code", "-07:00 -08:00"),
    ("(208) 300-0000", None, "America/Boise America/Los_Angeles", "area-code", "-07:00 -08:00"),
    ("(208) 300-0000", "", "America/Boise America/Los_Angeles", "area-code", "-07:00 -08:00"),
    ("1-800-FLOWERS", "83814", "", "", ""),
]


@pytest.mark.parametrize("number, code, zone, source, offset", POSTAL)
def test_a_postal_codes_zone_stands_for_the_numbers(placer, number, code, zone, source, offset):
    assert placer.place(number, postal_code=code).time_zone == zone
    assert placer.place(number, fields="time_zone,zone_source,utc_offset", postal_code=code,
                        at=EXAMPLE_AT) == {"time_zone": zone, "zone_source": source,
                                           "utc_offset": offset}


def zip_text(code):
    """A postal code as a CSV holds it: an integer with the zeros it lost."""
    if code is None or isinstance(code, str):
        return code or ""
    return f"{int(code):05d}" if code < 10**5 else f"{int(code):09d}"


def test_postal_codes_answer_as_the_batch(tmp_path, placer):
    numbers = [number for number, *_ in POSTAL] * 2
    codes = [code for _, code, *_ in POSTAL] * 2
    instants = [EXAMPLE_AT] * len(POSTAL) + ["2026-07-04T02:30:00Z"] * len(POSTAL)
    path = tmp_path / "calls.csv"
    with open(path, "w", encoding="utf-8", newline="") as out:
        csv.writer(out).writerows([("phone", "zip", "started"),
                                   *zip(numbers, map(zip_text, codes), instants)])
    fields = ["time_zone", "zone_source", *TIME_FIELDS]
    batch = run_batch("-c", "phone", "--postal-column", "zip", "--at-column", "started",
                      "-f", ",".join(fields), str(path))
    table = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))
    expected = {field: numpy.array([row[3 + at] for row in table[1:]], dtype=object)
                for at, field in enumerate(fields)}
    placed = placer.place_many(numbers, fields=fields, at=instants, postal_codes=codes)
    assert_same_answers(batch_texts(placed), expected, numbers)


# --- Narrower windows from a table, as the batch's --windows.

WINDOW_RULES = ("code,days,start,end\nNY,Mon-Fri,09:00,20:00\nNY,Sat-Sun,10:00,17:00\n"
                "ID,Sun,12:00,17:00\nGU,Mon-Sun,09:30,16:00\n")


def test_windows_from_a_table_narrow_as_the_batchs(tmp_path, placer):
    table = tmp_path / "windows.csv"
    table.write_text(WINDOW_RULES, encoding="utf-8")
    placed_numbers = ["(212) 555-0100", "(208) 300-0000", "(671) 555-0100", "(418) 368-2000"]
    numbers = placed_numbers * len(INSTANTS)
    instants = [utc_text(instant) for instant in INSTANTS for _ in placed_numbers]
    calls = tmp_path / "calls.csv"
    with open(calls, "w", encoding="utf-8", newline="") as out:
        csv.writer(out).writerows([("phone", "started"), *zip(numbers, instants)])
    batch = run_batch("-c", "phone", "--at-column", "started", "--windows", str(table),
                      "-f", ",".join(TIME_FIELDS), str(calls))
    rows = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))[1:]
    expected = {field: numpy.array([row[2 + column] for row in rows], dtype=object)
                for column, field in enumerate(TIME_FIELDS)}
    placed = placer.place_many(numbers, fields=TIME_FIELDS, at=instants, windows=table)
    assert_same_answers(batch_texts(placed), expected, numbers)
    # The rules narrow: New York on a Saturday at 09:30 is not callable.
    saturday = "2026-12-12T14:30:00Z"
    assert placer.place("(212) 555-0100", fields="callable", at=saturday) == {"callable": "yes"}
    assert placer.place("(212) 555-0100", fields="callable", at=saturday,
                        windows=table) == {"callable": "no"}


# --- What cannot be read in a column leaves its row's time fields empty.

def test_an_unreadable_instant_in_a_column_is_warned_of_and_left_empty(placer):
    instants = [EXAMPLE_AT, "2026-12-14T13:30:00", "yesterday", None, float("nan"),
                datetime.datetime(2026, 12, 14, 13, 30)]
    numbers = ["(212) 555-0100"] * len(instants)
    with pytest.warns(RuntimeWarning) as warned:
        placed = placer.place_many(numbers, fields=TIME_FIELDS, at=instants)
    assert len(warned) == 1
    assert str(warned[0].message) == (
        'at: 3 instants could not be read, and their time fields are empty; the first, '
        'element 1 "2026-12-14T13:30:00": a date and time without an offset, and no zone to read '
        'it in')
    assert warned[0].filename == __file__
    assert placed["callable"].tolist() == ["yes", "", "", "", "", ""]
    assert placed["callable_until"].tolist() == [utc("2026-12-15T02:00:00Z")] + [None] * 5
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zoned = placer.place_many(numbers[:2], fields="callable", at=instants[:2],
                                  at_zone="Asia/Tokyo")
    assert zoned["callable"].tolist() == ["yes", "no"]


def test_a_column_of_instants_without_time_fields_is_not_read(placer):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        placed = placer.place_many(["(212) 555-0100"], at=["yesterday"])
    assert placed["place"].tolist() == ["New York"]


# --- Mistakes: the batch's words after the option's name, or its table's
# FILE:LINE lines.

def batch_message(*arguments):
    """The batch's message, without its name before each line, for options
    it refuses."""
    batch = run_batch(*arguments, stdin=b"2125550100\n", check=False)
    assert batch.returncode != 0 and not batch.stdout, batch.stderr
    return "\n".join(line.removeprefix("tel-geo-batch: ")
                     for line in batch.stderr.decode().splitlines())


@pytest.mark.parametrize("keywords, options", [
    ({"window": "21:00-08:00"}, ["--window", "21:00-08:00"]),
    ({"window": "8-21"}, ["--window", "8-21"]),
    ({"window": "08:00-25:00"}, ["--window", "08:00-25:00"]),
    ({"at_zone": "Mars/Olympus_Mons"}, ["--at-zone", "Mars/Olympus_Mons"]),
    ({"at": "2026-12-14T13:30:00"}, ["--at", "2026-12-14T13:30:00"]),
    ({"at": "2026-02-30T13:30:00Z"}, ["--at", "2026-02-30T13:30:00Z"]),
    ({"at": "tomorrow"}, ["--at", "tomorrow"]),
    ({"at": "999999999999"}, ["--at", "999999999999"]),
    ({"at": "9999-01-01T00:00:00Z"}, ["--at", "9999-01-01T00:00:00Z"]),
])
def test_a_bad_keyword_is_the_batchs_bad_option(placer, keywords, options):
    words = batch_message(*options, "-f", "callable").split(" ", 1)[1]
    for call in (lambda: placer.place("2125550100", fields="callable", **keywords),
                 lambda: placer.place_many(["2125550100"], fields="callable", **keywords)):
        with pytest.raises(ValueError) as raised:
            call()
        name, said = str(raised.value).split(" ", 1)
        assert said == words
        assert name == next(iter(keywords))


# Instants that are no text, past the years the batch reads: as its text.
OUT_OF_RANGE = [datetime.datetime(9999, 1, 1, tzinfo=UTC), 10**12, 1e13, -62135596801,
                numpy.datetime64("9999-06-01T00:00:00")]


def test_instants_past_the_years_the_batch_reads_are_refused(placer):
    for at in OUT_OF_RANGE:
        with pytest.raises(ValueError, match="a date and time outside the years 0001 to 9998$"):
            placer.place("2125550100", fields="callable", at=at, at_zone="UTC")
    column = numpy.array(OUT_OF_RANGE[-1:] * 2 + [numpy.datetime64("2026-12-14T13:30")])
    with pytest.warns(RuntimeWarning, match="2 instants could not be read.*element 0 "
                                            '"9999-06-01T00:00:00": a date and time outside'):
        placed = placer.place_many(["2125550100"] * 3, fields="callable", at=column,
                                   at_zone="UTC")
    assert placed["callable"].tolist() == ["", "", "yes"]
    with pytest.warns(RuntimeWarning, match="4 instants could not be read.*element 0 "):
        placer.place_many(["2125550100"] * 4, fields="callable", at=OUT_OF_RANGE[:4])


def test_a_naive_instant_without_a_zone_is_refused(placer):
    with pytest.raises(ValueError, match="^at 2026-12-14 13:30:00: a date and time without an "
                                         "offset, and no zone to read it in$"):
        placer.place("2125550100", fields="callable", at=datetime.datetime(2026, 12, 14, 13, 30))
    with pytest.raises(ValueError, match="datetime64 values are clock readings without a zone: "
                                         "give at_zone"):
        placer.place_many(["2125550100"], fields="callable",
                          at=numpy.array(["2026-12-14T13:30"], dtype="datetime64[m]"))


BAD_WINDOW_TABLES = {
    "bad days and start after end": "code,days,start,end\nNY,Weekdays,09:00,20:00\n"
                                    "NY,Sat,18:00,10:00\n",
    "wrong header": "code,days,from,to\nNY,Sat,10:00,17:00\n",
    "empty": "",
    "missing": None,
}


@pytest.mark.parametrize("table", BAD_WINDOW_TABLES)
def test_a_bad_windows_table_is_the_batchs(tmp_path, placer, table):
    path = tmp_path / "windows.csv"
    if BAD_WINDOW_TABLES[table] is not None:
        path.write_text(BAD_WINDOW_TABLES[table], encoding="utf-8")
    expected = batch_message("--windows", str(path), "-f", "callable")
    assert str(path) + ":" in expected
    with pytest.raises(ValueError) as raised:
        placer.place_many(["2125550100"], fields="callable", windows=path)
    assert str(raised.value) == expected


@pytest.mark.parametrize("call, error, message", [
    (lambda p: p.place("2125550100", at=[EXAMPLE_AT]), TypeError, "at is one instant for one "
                                                                   "number, not a list"),
    (lambda p: p.place("2125550100", at=True), TypeError, "at is a bool, not an instant"),
    (lambda p: p.place_many(["2125550100"], at=object()), TypeError, "not an instant nor an "
                                                                     "iterable"),
    (lambda p: p.place_many(["1", "2", "3"], at=[EXAMPLE_AT] * 2), ValueError,
     "^at has 2 instants for 3 numbers$"),
    (lambda p: p.place_many(["1", "2"], fields="callable", at=[EXAMPLE_AT, {}]), TypeError,
     "element 1 is a dict, not an instant"),
    (lambda p: p.place_many(["1"], at=numpy.array([True])), TypeError, "bool holds no instants"),
    (lambda p: p.place_many(["1", "2"], postal_codes=["83814"]), ValueError,
     "^postal_codes has 1 ZIP codes for 2 numbers$"),
    (lambda p: p.place_many(["1"], postal_codes="83814"), TypeError,
     "a column of ZIP codes is a list"),
    (lambda p: p.place_many(["1"], postal_codes=[{}]), TypeError,
     "element 0 is a dict, not a ZIP code"),
    (lambda p: p.place("1", window=800), TypeError, "window is HH:MM-HH:MM \\(str\\), not an int"),
    (lambda p: p.place("1", at_zone=b"UTC"), TypeError, "at_zone is a zone's name"),
])
def test_what_is_no_instant_window_or_code_is_refused(placer, call, error, message):
    with pytest.raises(error, match=message):
        call(placer)


def test_postal_codes_need_the_table_of_zip_codes(tmp_path):
    (tmp_path / telgeo.ANSWER_TABLE_NAME).write_text("prefix,place,code\n212,Testville,TV\n",
                                                     encoding="utf-8")
    own = telgeo.Placer(tmp_path)
    assert own.place("2125550100", postal_code=None).place == "Testville"
    with pytest.raises(telgeo.DataError, match=telgeo.ZIP_ZONE_TABLE_NAME):
        own.place("2125550100", postal_code="83814")


# --- Threads: each call works with calling times of its own.

def test_threads_place_at_their_own_instants(placer, zone_numbers):
    numbers = list(zone_numbers.values()) * 200
    instants = numpy.array([INSTANTS[i % len(INSTANTS)].replace(tzinfo=None)
                            for i in range(len(numbers))], dtype="datetime64[s]")
    expected = placer.place_many(numbers, fields=TIME_FIELDS, at=instants, at_zone="UTC")
    # The default window, given and not: the same answers, from calling
    # times of the threads' own.
    results = in_threads(lambda at: placer.place_many(
        numbers, fields=TIME_FIELDS, at=instants, at_zone="UTC",
        window=None if at % 2 else "08:00-21:00"))
    for result in results:
        assert_same_answers(batch_texts(result), batch_texts(expected), numbers)


# --- pandas: a column of call starts, postal codes, dtypes, Dask.

CALL_NUMBERS = ["(212) 555-0100", "(208) 300-0000", "(671) 555-0100", "1-800-FLOWERS",
                "(212) 555-0199", "(808) 555-0100", "(907) 555-0100"]


@pytest.fixture
def calls():
    """Call records as pandas reads them from a CSV: ZIP codes as floats
    (a blank among them), starts in UTC (one missing)."""
    return pandas.DataFrame({
        "phone": CALL_NUMBERS,
        "zip": [10001, 2134, None, 83814, None, 96813, 99501],
        "started": pandas.to_datetime(["2026-12-14T13:30:00Z", "2026-03-08T09:30:00Z",
                                       "2026-11-01T06:00:00Z", "2026-12-14T13:30:00Z", None,
                                       "2027-07-04T20:00:00Z", "2027-11-07T10:30:00Z"], utc=True),
    }, index=[f"call{at}" for at in range(len(CALL_NUMBERS))])


def started(calls):
    """The starts as place_many takes them: datetimes, None for NaT."""
    return [None if pandas.isna(start) else start.to_pydatetime() for start in calls["started"]]


def test_a_column_of_call_starts_places_each_at_its_own(placer, calls):
    placed = telgeo.pandas.place_frame(calls, "phone", fields=TIME_FIELDS, at="started",
                                       placer=placer)
    assert list(placed.columns) == [*calls.columns, *TIME_FIELDS]
    assert placed.index.equals(calls.index)
    expected = batch_texts(placer.place_many(CALL_NUMBERS, fields=TIME_FIELDS, at=started(calls)))
    assert_same_answers(frame_answers(placed, TIME_FIELDS), expected, CALL_NUMBERS)
    dtypes = {field: str(placed[field].dtype) for field in TIME_FIELDS}
    assert dtypes == {"utc_offset": "object", "local_time": "object", "callable": "category",
                      "callable_from": "datetime64[ns, UTC]",
                      "callable_until": "datetime64[ns, UTC]"}
    assert list(placed["callable"].cat.categories) == ["no", "yes"]
    # No start, or no zone: every time field missing.
    for row in ("call3", "call4"):
        assert placed.loc[row, TIME_FIELDS].isna().all(), row
    assert placed.loc["call0", "callable_until"] == pandas.Timestamp("2026-12-15T02:00:00Z")


def test_starts_without_a_zone_are_read_in_at_zone(placer, calls):
    placed = telgeo.pandas.place_frame(calls, "phone", fields=TIME_FIELDS, at="started",
                                       placer=placer)
    for zone in ("America/Chicago", "UTC", "Asia/Tokyo"):
        local = calls.assign(started=calls["started"].dt.tz_convert(zone).dt.tz_localize(None))
        assert str(local["started"].dtype) == "datetime64[ns]"
        naive = telgeo.pandas.place_frame(local, "phone", fields=TIME_FIELDS, at="started",
                                          at_zone=zone, placer=placer)
        pandas.testing.assert_frame_equal(naive[TIME_FIELDS], placed[TIME_FIELDS])
    with pytest.raises(ValueError, match="give at_zone"):
        telgeo.pandas.place_frame(local, "phone", fields=TIME_FIELDS, at="started", placer=placer)


def test_one_instant_for_a_frame_is_each_rows_own(placer, calls):
    at = pandas.Timestamp("2026-12-14T13:30:00Z")
    one = telgeo.pandas.place_frame(calls, "phone", fields=TIME_FIELDS, at=at, placer=placer)
    each = telgeo.pandas.place_frame(calls.assign(started=at), "phone", fields=TIME_FIELDS,
                                     at="started", placer=placer)
    pandas.testing.assert_frame_equal(one, each.drop(columns="started").assign(
        started=calls["started"])[one.columns])


def test_starts_written_as_text_warn_of_those_that_cannot_be_read(tmp_path, placer, calls):
    texts = calls.assign(started=["2026-12-14T13:30:00Z", "2026-03-08 04:30:00-05:00", "soon",
                                  "1797255000", "", "2027-07-04T20:00:00", None])
    with pytest.warns(RuntimeWarning, match='^at: 3 instants could not be read.* element 2 '
                                            '"soon"') as warned:
        placed = telgeo.pandas.place_frame(texts, "phone", fields=TIME_FIELDS, at="started",
                                           placer=placer)
    assert warned[0].filename == __file__
    # The batch reports the same records, and leaves the same fields empty.
    path = tmp_path / "calls.csv"
    texts.to_csv(path, index=False)
    batch = run_batch("-c", "phone", "--at-column", "started", "-f", ",".join(TIME_FIELDS),
                      str(path), check=False)
    assert batch.stderr.decode().count("its time fields are empty") == 4  # and the blank
    rows = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))[1:]
    expected = {field: numpy.array([row[3 + at] for row in rows], dtype=object)
                for at, field in enumerate(TIME_FIELDS)}
    assert_same_answers(frame_answers(placed, TIME_FIELDS), expected, CALL_NUMBERS)


def test_a_postal_column_stands_for_the_numbers_zones(tmp_path, placer, calls):
    fields = ["time_zone", "zone_source", *TIME_FIELDS]
    placed = telgeo.pandas.place_frame(calls, "phone", fields=fields, at="started",
                                       postal_column="zip", placer=placer)
    assert placed.loc["call1", ["time_zone", "zone_source"]].tolist() == \
        ["America/New_York", "postal-code"]
    # As the batch places the column written as text, with its leading zeros.
    path = tmp_path / "calls.csv"
    calls.assign(zip=[zip_text(None if pandas.isna(code) else code) for code in calls["zip"]],
                 started=[utc_text(start) if start else "" for start in started(calls)]
                 ).to_csv(path, index=False)
    batch = run_batch("-c", "phone", "--postal-column", "zip", "--at-column", "started",
                      "-f", ",".join(fields), str(path), check=False)
    rows = list(csv.reader(io.StringIO(batch.stdout.decode(), newline="")))[1:]
    expected = {field: numpy.array([row[3 + at] for row in rows], dtype=object)
                for at, field in enumerate(fields)}
    assert_same_answers(frame_answers(placed, fields), expected, CALL_NUMBERS)
    # Categories that every frame shares, so that partitions concatenate.
    empty = telgeo.pandas.place_frame(calls.iloc[:0], "phone", fields=fields, at="started",
                                      postal_column="zip", placer=placer)
    pandas.testing.assert_series_equal(empty.dtypes, placed.dtypes)
    assert "postal-code" in placed["zone_source"].cat.categories
    assert "America/Los_Angeles" in placed["time_zone"].cat.categories


def test_the_accessor_takes_series_on_the_numbers_index(placer, calls):
    fields = ["time_zone", *TIME_FIELDS]
    placed = telgeo.pandas.place_frame(calls, "phone", fields=fields, at="started",
                                       postal_column="zip", placer=placer)
    alone = calls["phone"].telgeo.place(fields=fields, at=calls["started"],
                                        postal_codes=calls["zip"], placer=placer)
    pandas.testing.assert_frame_equal(alone, placed[fields])
    with pytest.raises(ValueError, match="at is a Series on another index than the numbers'"):
        calls["phone"].telgeo.place(fields=fields, at=calls["started"].reset_index(drop=True),
                                    placer=placer)


def test_dask_places_call_records_as_documented(placer, calls):
    fields = ["time_zone", *TIME_FIELDS]
    records = dask.dataframe.from_pandas(calls, npartitions=3)
    placed = records.map_partitions(
        telgeo.pandas.place_frame, "phone", fields=fields, at="started", postal_column="zip",
        meta=telgeo.pandas.place_frame(records._meta, "phone", fields=fields, at="started",
                                       postal_column="zip"))
    result = placed.compute(scheduler="sync")
    assert list(result.dtypes) == list(placed._meta.dtypes)
    pandas.testing.assert_frame_equal(
        result, telgeo.pandas.place_frame(calls, "phone", fields=fields, at="started",
                                          postal_column="zip", placer=placer))
