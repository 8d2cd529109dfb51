"""telgeo.Placer: the same answers as tel-geo-batch, from every kind of
column Python holds numbers in, the batch's messages for bad data, and a
Placer shared by threads and pickled."""

import decimal
import os
import pathlib
import pickle
import shutil
import subprocess
import sys

import numpy
import pytest

import telgeo
from telgeo._telgeo import read_answer_fields
from conftest import (BUILD_DIR, assert_same_answers, batch_rows, batch_texts, in_threads,
                      run_batch)

# Numbers as people write them, awkward ones included: the batch reads them
# from a file, the module from each kind of column.
WRITTEN = [
    "(212) 555-0100", "+1 418 368 2000", "1-212-FLOWERS", "876-957-1234 x3",
    "212.555.0199 ext. 12", "tel:+1-212-555-0100;ext=9", "Cell: 212 555 0100 (mobile)",
    "２１２５５５０１００", "212\u00a0555\u20130100", "+44 20 7946 0958", "011 44 20 7946 0000",
    "911", "212555", "555-0100", "(999) 555-0100", "212 055 0100", "n/a", "", "+", "1",
    "12125550100", "2125550100", "1 800 356 9377", "+1 (246) 521-1000", "212 555 0100 # desk",
]

# An instant for the fields it decides, for the batch and the module alike.
AT = "2026-12-14T13:30:00Z"


def test_field_names_are_the_batchs():
    help_text = subprocess.run([os.environ["TELGEO_BATCH"], "--help"], capture_output=True,
                               text=True, check=True).stdout
    assert "columns " + ",".join(telgeo.FIELDS) in " ".join(help_text.split())
    assert telgeo.ANSWER_FIELDS == telgeo.FIELDS[1:]
    assert telgeo.Answer._fields == telgeo.FIELDS
    # Every field -f takes, the default ones first.
    refused = run_batch("-f", "town", check=False).stderr.decode()
    assert refused.endswith("the fields are number," + ",".join(telgeo.ALL_ANSWER_FIELDS) + "\n")
    assert telgeo.ALL_ANSWER_FIELDS[:len(telgeo.ANSWER_FIELDS)] == telgeo.ANSWER_FIELDS
    assert "zone_source" in telgeo.ALL_ANSWER_FIELDS
    assert "zone_source" not in telgeo.ANSWER_FIELDS


def test_field_sources_say_what_decides_each(placer):
    assert list(telgeo.FIELD_SOURCES) == ["number", *telgeo.ALL_ANSWER_FIELDS]
    assert set(telgeo.FIELD_SOURCES.values()) == {"number", "answer", "instant"}
    assert telgeo.FIELD_SOURCES["number"] == telgeo.FIELD_SOURCES["e164"] == "number"
    assert telgeo.FIELD_SOURCES["zone_source"] == "answer"
    # What the answer decides is the same for every number of its prefix.
    numbers = ["212 555 0100", "(212) 555-0199 ext. 4"]
    for field, source in telgeo.FIELD_SOURCES.items():
        if source == "answer":
            texts = placer.place_many(numbers, fields=[field])[field]
            assert texts[0] == texts[1], field


# Numbers whose zones the data names for their exchange, or only for a
# shorter prefix, or that have none.
ZONED = ["(850) 200-0000", "850 201 0000", "208 201 0000", "208 300 0000", "212 555 0100",
         "1-800-FLOWERS", "911", "+44 20 7946 0958", "n/a"]


def test_fields_given_only_when_asked_answer_as_the_batch(placer):
    assert "zone_source" not in placer.place_many(ZONED)
    assert "zone_source" not in placer.place(ZONED[0])._fields
    assert read_answer_fields(None) == telgeo.ANSWER_FIELDS
    assert read_answer_fields("zone_source,place") == ("zone_source", "place")
    asked = placer.place_many(ZONED, fields=["zone_source"])
    assert_same_answers(asked, batch_rows(ZONED, ["zone_source"]), ZONED)
    assert list(asked["zone_source"]) == ["exchange", "area-code", "exchange", "area-code",
                                          "area-code", "", "", "", ""]
    every = telgeo.ALL_ANSWER_FIELDS
    assert_same_answers(batch_texts(placer.place_many(ZONED, fields=every, at=AT)),
                        batch_rows(ZONED, every, ["--at", AT]), ZONED)


def test_written_numbers_answer_as_the_batch(placer):
    expected = batch_rows(WRITTEN)
    assert_same_answers(placer.place_many(WRITTEN), expected, WRITTEN)
    for at, number in enumerate(WRITTEN):
        answer = placer.place(number)
        assert answer.number == number
        assert answer[1:] == tuple(expected[field][at] for field in telgeo.ANSWER_FIELDS), number


def _surrogate_escaped(numbers):
    return [number.encode().decode("ascii", "surrogateescape") for number in numbers]


# The same numbers in the other shapes a column comes in.
COLUMN_SHAPES = {
    "tuple": tuple,
    "generator": lambda numbers: (number for number in numbers),
    "bytes": lambda numbers: [number.encode() for number in numbers],
    "bytearray": lambda numbers: [bytearray(number.encode()) for number in numbers],
    "numpy str_": lambda numbers: numpy.array(numbers, dtype=str),
    "numpy bytes_": lambda numbers: numpy.array([number.encode() for number in numbers]),
    "numpy object": lambda numbers: numpy.array(numbers, dtype=object),
    "numpy str_, every other": lambda numbers: numpy.array(
        [x for number in numbers for x in (number, "ignored")], dtype=str)[::2],
    "numpy str_, big-endian": lambda numbers: numpy.array(numbers, dtype=">U40"),
    "str read with surrogateescape": _surrogate_escaped,
}


@pytest.mark.parametrize("shape", COLUMN_SHAPES)
def test_every_column_shape_answers_as_a_list_of_str(placer, shape):
    column = COLUMN_SHAPES[shape](WRITTEN)
    assert_same_answers(placer.place_many(column), placer.place_many(WRITTEN), WRITTEN)


# Integers and floats place as the digits they hold; what holds none is
# invalid, as the empty line is.
NUMERIC = [
    (2125550100, "2125550100"), (12125550100, "12125550100"), (4183682000, "4183682000"),
    (212555, "212555"), (911, "911"), (9995550100, "9995550100"), (0, "0"),
    (-2125550100, ""), (10**30, ""), (2125550100.0, "2125550100"), (12125550100.0, "12125550100"),
    (2125550100.5, ""), (float("nan"), ""), (float("inf"), ""), (-2125550100.0, ""),
    (None, ""), (numpy.int64(2125550100), "2125550100"), (numpy.float64(4183682000), "4183682000"),
]


def test_integers_and_floats_place_as_their_digits(placer):
    numbers = [number for number, _ in NUMERIC]
    digits = [written for _, written in NUMERIC]
    assert_same_answers(placer.place_many(numbers), placer.place_many(digits), digits)
    for number, written in NUMERIC:
        assert placer.place(number)[1:] == placer.place(written)[1:], number


@pytest.mark.parametrize("dtype", ["int64", "int32", "uint64", "uint32", "float64"])
def test_numeric_arrays_place_as_their_digits(placer, dtype):
    values = [2125550100, 2012001234, 2465211000 // 2, 212555, 911, 0, 2**31 - 1]
    numbers = numpy.array(values, dtype=dtype)
    digits = [str(value) for value in values]
    assert_same_answers(placer.place_many(numbers), placer.place_many(digits), digits)


@pytest.mark.parametrize("number, e164", [
    ("2125550100", "+12125550100"), (2125550100, "+12125550100"), (2125550100.0, "+12125550100"),
    (numpy.int64(2125550100), "+12125550100"), (numpy.float64(2125550100), "+12125550100"),
    (14183682000.0, "+14183682000"),
])
def test_a_whole_number_of_any_type_is_found(placer, number, e164):
    # A float as pandas reads a column of numbers with a blank in it.
    answer = placer.place(number)
    assert (answer.e164, answer.status) == (e164, "found")
    answers = placer.place_many([number], fields="e164,status")
    assert (answers["e164"][0], answers["status"][0]) == (e164, "found")


def test_negative_integers_in_an_array_are_invalid(placer):
    answers = placer.place_many(numpy.array([-2125550100, 2125550100]), fields="status")
    assert list(answers["status"]) == ["invalid", "found"]


def test_a_column_of_many_slices_keeps_its_order(placer):
    # Longer than a slice placed between two takings of the GIL, and not a
    # multiple of one.
    keys = [2000000000 + 7919 * 10007 * i % 8000000000 for i in range(40_003)]
    by_int = placer.place_many(numpy.array(keys))
    texts = [str(key) for key in keys]
    assert_same_answers(by_int, batch_rows(texts), texts)


def test_fields_are_chosen_and_ordered(placer):
    assert list(placer.place_many(["2125550100"], fields=["status", "code"])) == ["status", "code"]
    assert list(placer.place_many(["2125550100"], fields="place,e164")) == ["place", "e164"]
    assert placer.place_many([], fields="place")["place"].shape == (0,)


@pytest.mark.parametrize("fields, message", [
    (["number"], 'no field "number"; the fields are '
                 'e164,place,code,country,time_zone,kind,status,zone_source,utc_offset,'
                 'local_time,callable,callable_from,callable_until$'),
    (["town"], 'no field "town"; the fields are e164,'),
    ("place,,code", 'no field ""; the fields are e164,'),
    (["place,code"], 'no field "place,code"; the fields are e164,'),
    (["place", "place"], "^place is named twice$"),
])
def test_unknown_fields_are_refused(placer, fields, message):
    with pytest.raises(ValueError, match=message):
        placer.place_many(["2125550100"], fields=fields)


class Phone:
    """A type of the caller's own, which a message names with its module."""


@pytest.mark.parametrize("column, error, message", [
    ("2125550100", TypeError, "place\\(\\) takes a single number"),
    (b"2125550100", TypeError, "place\\(\\) takes a single number"),
    (["2125550100", {"phone": 1}], TypeError, "element 1 is a dict"),
    (["1", "2", "3", object()], TypeError, "element 3 is an object, not a telephone number"),
    (["2125550100", decimal.Decimal(1)], TypeError, "element 1 is a decimal.Decimal,"),
    (["2125550100", Phone()], TypeError, f"element 1 is a {__name__}.Phone,"),
    (["2125550100", numpy.array([1, 2])], TypeError, "element 1 is a numpy.ndarray,"),
    (numpy.array(["2125550100", [1]], dtype=object), TypeError, "element 1 is a list"),
    (numpy.array([True, False]), TypeError, "bool holds no telephone numbers"),
    (bytearray(b"2125550100"), TypeError, "not a bytearray; place\\(\\) takes a single number"),
    (numpy.array([["2125550100"]]), ValueError, "one dimension, not 2"),
    (12, TypeError, "not an iterable"),
])
def test_what_is_no_column_is_refused(placer, column, error, message):
    with pytest.raises(error, match=message):
        placer.place_many(column)


@pytest.mark.parametrize("number, message", [
    ({}, "a dict is not"),
    (object(), "an object is not"),
    (Phone(), f"a {__name__}.Phone is not"),
    (numpy.array([2125550100, 4183682000]), "a numpy.ndarray is not"),
])
def test_one_number_of_no_kind_is_refused(placer, number, message):
    with pytest.raises(TypeError, match=message + " a telephone number"):
        placer.place(number)


def test_texts_are_shared_one_str_per_distinct_value(placer):
    numbers = [f"{area} {exchange} 0100" for area in (212, 418, 246, 999, 555)
               for exchange in range(200, 1000)]
    answers = placer.place_many(numbers)
    for field in telgeo.ANSWER_FIELDS:
        if field != "e164":
            assert len({id(text) for text in answers[field]}) == len(set(answers[field])), field
    assert len({id(text) for text in answers["e164"]}) == len(numbers)


# Bad data: tel-geo-batch's message, line for line.
BAD_TABLES = {
    "no table": None,
    "empty": "",
    "header alone": "prefix,place,code\n",
    "wrong header": "prefix,place\n212,New York\n",
    "prefix twice": "prefix,place,code\n212,New York,NY\n212,Manhattan,NY\n",
    "bad prefix and short row": "prefix,place,code\n21x,New York,NY\n418,Gaspé\n",
}


# tel-geo-batch's exit status when its table of answers cannot be used.
BAD_TABLE_STATUS = 4


@pytest.mark.parametrize("table", BAD_TABLES)
def test_bad_data_raises_the_batchs_message(tmp_path, table):
    if BAD_TABLES[table] is not None:
        (tmp_path / telgeo.ANSWER_TABLE_NAME).write_text(BAD_TABLES[table], encoding="utf-8")
    batch = run_batch(directory=str(tmp_path), check=False)
    assert batch.returncode == BAD_TABLE_STATUS
    batch_lines = [line.removeprefix("tel-geo-batch: ")
                   for line in batch.stderr.decode().splitlines()]
    with pytest.raises(telgeo.DataError) as raised:
        telgeo.Placer(tmp_path)
    assert str(raised.value).splitlines() == batch_lines


@pytest.mark.parametrize("name", [str, os.fsencode, pathlib.Path])
def test_a_directory_is_named_as_the_standard_library_names_a_path(placer, name):
    given = telgeo.Placer(name(BUILD_DIR))
    assert given.directory == placer.directory
    assert given.place("418 368 2000") == placer.place("418 368 2000")
    assert pickle.loads(pickle.dumps(given)).directory == placer.directory


def test_a_directory_named_in_no_encoding_is_read_and_reported(tmp_path, placer):
    directory = os.fsencode(tmp_path / "caf") + b"\xe9"
    os.mkdir(directory)
    shutil.copy(os.path.join(BUILD_DIR, telgeo.ANSWER_TABLE_NAME),
                os.path.join(directory, os.fsencode(telgeo.ANSWER_TABLE_NAME)))
    own = telgeo.Placer(directory)
    assert own.directory == os.fsdecode(directory)
    assert own.place("418 368 2000") == placer.place("418 368 2000")
    assert pickle.loads(pickle.dumps(own)).place("418 368 2000") == placer.place("418 368 2000")

    # The batch's message, with the name's bytes as os.fsdecode keeps them.
    missing = os.path.join(directory, b"none")
    batch = run_batch(directory=missing, check=False)
    assert batch.returncode == BAD_TABLE_STATUS
    batch_lines = [line.removeprefix("tel-geo-batch: ")
                   for line in os.fsdecode(batch.stderr).splitlines()]
    with pytest.raises(telgeo.DataError) as raised:
        telgeo.Placer(missing)
    assert str(raised.value).splitlines() == batch_lines


@pytest.mark.parametrize("empty", ["", b""])
def test_an_empty_directory_name_is_refused(empty):
    # Not the root, where the table would be looked for, nor the current
    # directory, which abspath("") names.
    with pytest.raises(ValueError, match="data directory's name is empty"):
        telgeo.Placer(empty)


def test_placer_finds_data_where_the_batch_does(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert os.path.samefile(telgeo.data_directory(), BUILD_DIR)
    assert os.path.samefile(telgeo.Placer().directory, BUILD_DIR)
    (tmp_path / telgeo.ANSWER_TABLE_NAME).write_text("prefix,place,code\n212,Testville,TV\n",
                                                     encoding="utf-8")
    assert telgeo.data_directory() == "."
    own = telgeo.Placer()
    assert os.path.samefile(own.directory, tmp_path)
    assert own.place("(212) 555-0100").place == "Testville"


def test_a_placer_pickles_as_its_directory_and_loads_once_per_process(placer):
    pickled = pickle.dumps(placer)
    assert len(pickled) < 200 + len(placer.directory)
    first, second = pickle.loads(pickled), pickle.loads(pickled)
    assert first is second
    assert first.directory == placer.directory
    assert first.place("418 368 2000") == placer.place("418 368 2000")


def test_threads_share_a_placer(placer):
    numbers = numpy.array([str(2000000000 + 104729 * i % 8000000000) for i in range(100_000)])
    expected = placer.place_many(numbers)
    results = in_threads(lambda at: placer.place_many(numbers if at % 2 else list(numbers)))
    for result in results:
        assert_same_answers(result, expected, numbers)


def test_importing_telgeo_leaves_pandas_alone():
    code = ("import sys, telgeo; assert 'pandas' not in sys.modules; "
            "import pandas; assert not hasattr(pandas.Series(dtype=object), 'telgeo'); "
            "import telgeo.pandas; assert hasattr(pandas.Series(dtype=object), 'telgeo')")
    subprocess.run([sys.executable, "-c", code], check=True)
