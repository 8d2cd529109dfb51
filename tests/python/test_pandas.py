"""telgeo.pandas: the answer columns of a DataFrame's column of numbers,
whatever dtype pandas gave it, named as tel-geo-batch names added columns."""

import io

import numpy
import pandas
import pytest

import telgeo
import telgeo.pandas
from conftest import assert_same_answers, batch_texts, frame_answers

NUMBERS = ["(212) 555-0100", "+1 418 368 2000", "1-800-FLOWERS", "911", "+44 20 7946 0958",
           "n/a", "212555", "(999) 555-0100"]


@pytest.fixture
def frame():
    return pandas.DataFrame({"name": [f"n{at}" for at in range(len(NUMBERS))], "phone": NUMBERS},
                            index=[f"row{at}" for at in range(len(NUMBERS))])


def test_place_frame_adds_the_answer_columns(placer, frame):
    before = frame.copy()
    placed = telgeo.pandas.place_frame(frame, "phone", placer=placer)
    pandas.testing.assert_frame_equal(frame, before)
    assert list(placed.columns) == ["name", "phone", *telgeo.ANSWER_FIELDS]
    assert placed.index.equals(frame.index)
    pandas.testing.assert_frame_equal(placed[["name", "phone"]], frame)
    assert_same_answers(frame_answers(placed, telgeo.ANSWER_FIELDS), placer.place_many(NUMBERS),
                        NUMBERS)
    for field in telgeo.ANSWER_FIELDS:
        expected = "object" if field == "e164" else "category"
        assert placed[field].dtype.name == expected, field


def test_fields_given_only_when_asked_are_columns_alike(placer, frame):
    fields = telgeo.ALL_ANSWER_FIELDS
    at = "2026-12-14T13:30:00Z"
    placed = telgeo.pandas.place_frame(frame, "phone", fields=fields, placer=placer, at=at)
    assert list(placed.columns) == ["name", "phone", *fields]
    assert_same_answers(frame_answers(placed, fields),
                        batch_texts(placer.place_many(NUMBERS, fields=fields, at=at)), NUMBERS)
    assert placed["zone_source"].dtype.name == "category"
    assert set(placed["zone_source"].cat.categories) == {"exchange", "area-code"}


def test_an_empty_answer_is_a_missing_value(placer, frame):
    placed = telgeo.pandas.place_frame(frame, "phone", placer=placer)
    texts = placer.place_many(NUMBERS)
    for field in telgeo.ANSWER_FIELDS:
        assert list(placed[field].isna()) == [text == "" for text in texts[field]], field
        if field != "e164":
            assert "" not in placed[field].cat.categories, field
    # Numbers with a place and without one (1-800-FLOWERS), or it shows nothing.
    assert placed["place"].isna().any() and placed["place"].notna().any()


def test_the_default_data_is_the_builds(placer, frame):
    placed = telgeo.pandas.place_frame(frame, "phone")
    assert_same_answers(frame_answers(placed, telgeo.ANSWER_FIELDS), placer.place_many(NUMBERS),
                        NUMBERS)


@pytest.mark.parametrize("fields, prefix, own, added", [
    (None, None, ["status"], ["e164", "place", "code", "country", "time_zone", "kind", "status_2"]),
    ("status,place", "phone_", [], ["phone_status", "phone_place"]),
    (["code"], None, ["code", "code_2"], ["code_3"]),
    (["kind"], "x_", ["x_kind"], ["x_kind_2"]),
    ("zone_source,time_zone", None, [], ["zone_source", "time_zone"]),
])
def test_added_columns_are_named_as_the_batch_names_them(placer, frame, fields, prefix, own, added):
    for name in own:
        frame[name] = "mine"
    placed = telgeo.pandas.place_frame(frame, "phone", fields=fields, prefix=prefix, placer=placer)
    assert list(placed.columns) == ["name", "phone", *own, *added]
    for name in own:
        assert (placed[name] == "mine").all()


# Columns of numbers as pandas holds them, and the text each number stands
# for ("" where a value is missing, which places as invalid).
COLUMNS = {
    "str": (pandas.Series(["2125550100", "418 368 2000"]), ["2125550100", "418 368 2000"]),
    "string with NA": (pandas.Series(["2125550100", None], dtype="string"), ["2125550100", ""]),
    "int64": (pandas.Series([2125550100, 14183682000]), ["2125550100", "14183682000"]),
    "float64 with NaN": (pandas.Series([2125550100.0, numpy.nan, 4183682000.0]),
                         ["2125550100", "", "4183682000"]),
    "Int64 with NA": (pandas.Series([2125550100, None], dtype="Int64"), ["2125550100", ""]),
    "Float64 with NA": (pandas.Series([2125550100.0, None], dtype="Float64"), ["2125550100", ""]),
    "category": (pandas.Series(["2125550100", None, "2125550100"], dtype="category"),
                 ["2125550100", "", "2125550100"]),
    "object of every kind": (pandas.Series(["2125550100", None, pandas.NA, numpy.nan, pandas.NaT,
                                            4183682000, b"911"], dtype=object),
                             ["2125550100", "", "", "", "", "4183682000", "911"]),
    "read from a CSV with a blank": (
        pandas.read_csv(io.StringIO("id,phone\n1,2125550100\n2,\n3,12465211000\n"))["phone"],
        ["2125550100", "", "12465211000"]),
}


@pytest.mark.parametrize("dtype", COLUMNS)
def test_every_dtype_places_as_the_numbers_it_holds(placer, dtype):
    numbers, texts = COLUMNS[dtype]
    placed = numbers.telgeo.place(placer=placer)
    assert placed.index.equals(numbers.index)
    assert_same_answers(frame_answers(placed, telgeo.ANSWER_FIELDS), placer.place_many(texts),
                        texts)


def test_a_column_of_no_numbers_is_refused(placer):
    with pytest.raises(TypeError, match="holds no telephone numbers"):
        pandas.Series([True, False]).telgeo.place(placer=placer)


TWO_PHONES = pandas.MultiIndex.from_tuples([("phone", "home"), ("phone", "work")])


@pytest.mark.parametrize("reshape, column, error, message", [
    (lambda frame: frame, ["phone"], TypeError, r"one column's name, not a list: \['phone'\]"),
    (lambda frame: frame, pandas.Index(["phone"]), TypeError,
     "one column's name, not a pandas.Index"),
    (lambda frame: frame.set_axis(["phone", "phone"], axis=1), "phone", ValueError,
     "the frame has 2 columns named 'phone'"),
    (lambda frame: frame.set_axis(TWO_PHONES, axis=1), "phone", ValueError,
     "'phone' names a group of the frame's columns"),
    (lambda frame: frame["phone"], "phone", TypeError,
     "a pandas DataFrame, not of a pandas.Series"),
    (lambda frame: frame, "fax", KeyError, "fax"),
])
def test_what_is_no_one_column_is_refused_by_name(placer, frame, reshape, column, error, message):
    with pytest.raises(error, match=message):
        telgeo.pandas.place_frame(reshape(frame), column, placer=placer)


def test_answer_columns_of_a_frame_is_refused(placer, frame):
    with pytest.raises(TypeError, match="the numbers are a pandas Series, not a pandas.DataFrame"):
        telgeo.pandas.answer_columns(frame, placer=placer)


def test_the_accessor_gives_the_columns_place_frame_adds(placer, frame):
    placed = telgeo.pandas.place_frame(frame, "phone", prefix="p_", placer=placer)
    alone = frame["phone"].telgeo.place(prefix="p_", placer=placer)
    pandas.testing.assert_frame_equal(alone, placed[list(alone.columns)])


def test_frames_placed_apart_concatenate_as_categoricals(placer, frame):
    # What Dask relies on: the empty frame's answer columns (its meta) have
    # the same dtypes as any partition's.
    meta = telgeo.pandas.place_frame(frame.iloc[:0], "phone", placer=placer)
    parts = [telgeo.pandas.place_frame(frame.iloc[at:at + 3], "phone", placer=placer)
             for at in range(0, len(frame), 3)]
    for part in parts:
        pandas.testing.assert_series_equal(part.dtypes, meta.dtypes)
    whole = pandas.concat(parts)
    pandas.testing.assert_frame_equal(whole, telgeo.pandas.place_frame(frame, "phone", placer=placer))
