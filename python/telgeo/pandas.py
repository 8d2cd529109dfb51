"""telgeo for pandas, and through pandas for Dask.

Importing this module registers the Series accessor ``telgeo``; ``import
telgeo`` alone never imports pandas.

    import telgeo.pandas

    placed = telgeo.pandas.place_frame(frame, "phone")   # frame + answer columns
    answers = frame["phone"].telgeo.place()              # the answer columns alone

The text fields come as ``pandas.Categorical`` columns whose categories are
every value the data holds (so that frames placed apart, such as a Dask
DataFrame's partitions, share them); ``e164`` is an object column of
``str``.  Where an answer has nothing (a field the batch leaves empty, an
E.164 form of a number that is not whole) the column holds a missing value,
NaN, so that ``isna()`` finds the numbers with no place; "" is no category.
A column of numbers may hold strings (object or ``string`` dtype),
integers, or floats such as 2125550100.0 (a CSV of numbers read by pandas
with a missing value); a float places as the integer it holds, and NaN or
any other missing value is invalid.

The fields of when to call (``fields="callable,callable_until"``) take
the keywords of ``telgeo.Placer``: ``at`` (one instant, or a column of them:
in ``place_frame`` the name of one of the frame's columns, such as the
start of each call, in ``answer_columns`` a Series on the numbers' index),
``at_zone``, ``window`` and ``windows``; and postal codes, whose zones stand
for the numbers' (``postal_column=``, ``postal_codes=``).  ``utc_offset``
and ``local_time`` are object columns of ``str``, ``callable`` a
categorical of "no" and "yes", ``callable_from`` and ``callable_until``
``datetime64[ns, UTC]`` columns, NaT where there is none::

    audited = telgeo.pandas.place_frame(calls, "phone", fields="callable,local_time",
                                        at="started", at_zone="America/Chicago")

With Dask, place each partition; ``meta`` is the same call on the empty
frame Dask keeps as its description::

    placed = ddf.map_partitions(telgeo.pandas.place_frame, "phone",
                                meta=telgeo.pandas.place_frame(ddf._meta, "phone"))

Each worker process loads the data once.  Pass ``placer=`` (a
``telgeo.Placer``, which pickles as its data directory) for data of one's
own; without it, every process looks where ``telgeo.data_directory()`` says.
"""

import weakref

import numpy
import pandas

import telgeo
from telgeo._telgeo import _CALLING_TEXTS
from telgeo._telgeo import free_name as _free_name
from telgeo._telgeo import read_answer_fields as _read_answer_fields
from telgeo._telgeo import type_with_article as _a

__all__ = ["place_frame", "answer_columns"]

# For each Placer, each text field's categories and the category of each
# answer, made on first use; and those of time_zone and zone_source where
# postal codes' zones stand in.
_categories = weakref.WeakKeyDictionary()
_postal_categories = weakref.WeakKeyDictionary()

# The fields whose values are instants, and callable's categories.
_INSTANT_FIELDS = ("callable_from", "callable_until")
_CALLABLE = pandas.CategoricalDtype(sorted(_CALLING_TEXTS["callable"]))
_UTC = pandas.DatetimeTZDtype(tz="UTC")


def _field_categories(placer):
    made = _categories.get(placer)
    if made is None:
        made = {}
        for field, texts in placer._texts.items():
            # The empty text is left out, so that an answer without it gets
            # the code -1: a missing value, as pandas and isna() know one.
            dtype = pandas.CategoricalDtype(sorted(set(texts) - {""}))
            # Codes of the width pandas keeps them in, so that taking them
            # for a column is the only pass over it.
            width = numpy.min_scalar_type(-len(dtype.categories))
            made[field] = (dtype, dtype.categories.get_indexer(texts).astype(width))
        _categories[placer] = made
    return made


def _postal_field_categories(placer):
    """time_zone's and zone_source's categories where postal codes' zones
    stand in: also every zone of the table of ZIP codes, and the source
    that says so."""
    made = _postal_categories.get(placer)
    if made is None:
        texts = placer._texts
        made = {
            "time_zone": pandas.CategoricalDtype(
                sorted(set(texts["time_zone"]) - {""} | set(placer._loaded.postal_zone_names()))),
            "zone_source": pandas.CategoricalDtype(
                sorted(set(texts["zone_source"]) - {""} | set(_CALLING_TEXTS["zone_source"]))),
        }
        _postal_categories[placer] = made
    return made


def _utc_instants(nanoseconds):
    """int64 nanoseconds since the epoch (NaT for none) as datetime64[ns, UTC]."""
    return pandas.arrays.DatetimeArray(nanoseconds.view("M8[ns]"), dtype=_UTC)


def _numbers_of(series):
    """The column's values as place_many reads them fastest."""
    dtype = series.dtype
    if isinstance(dtype, pandas.api.extensions.ExtensionDtype) and dtype.kind in "iuf":
        # Nullable integers and floats: phone numbers fit a float exactly.
        return series.to_numpy(dtype="float64", na_value=numpy.nan)
    return series.to_numpy()


def _beside(values, numbers, name):
    """A column given beside the numbers: a Series must be on their index."""
    if isinstance(values, pandas.Series):
        if not values.index.equals(numbers.index):
            raise ValueError(f"{name} is a Series on another index than the numbers'")
        return _numbers_of(values) if name == "postal_codes" else values
    return values


def answer_columns(numbers, fields=None, prefix=None, placer=None, *, at=None, at_zone=None,
                   window=None, windows=None, postal_codes=None):
    """The answer columns of a Series of numbers, as a DataFrame on its index.

    ``fields``: names from ``telgeo.ALL_ANSWER_FIELDS`` (or one string of
    them with commas), ``telgeo.ANSWER_FIELDS`` by default; ``prefix`` goes
    before each column's name; ``placer``: a ``telgeo.Placer``, else the
    default data's, loaded once per process.  ``at``, ``at_zone``,
    ``window`` and ``windows`` as ``telgeo.Placer`` takes them; ``at`` and
    ``postal_codes`` may be Series on the numbers' index, or lists or
    arrays of the same length, as ``Placer.place_many`` takes them.
    """
    calling = {"at": at, "at_zone": at_zone, "window": window, "windows": windows,
               "postal_codes": postal_codes}
    return _answer_columns(numbers, fields, prefix, placer, calling, stacklevel=2)


def _answer_columns(numbers, fields, prefix, placer, calling, stacklevel):
    """answer_columns, whose caller's caller, ``stacklevel`` frames up, is
    named by the warning for instants that cannot be read."""
    if not isinstance(numbers, pandas.Series):
        raise TypeError(f"the numbers are a pandas Series, not {_a(numbers)}")
    fields = _read_answer_fields(fields)
    placer = telgeo._default_placer() if placer is None else placer
    calling = {**calling, "at": _beside(calling["at"], numbers, "at"),
               "postal_codes": _beside(calling["postal_codes"], numbers, "postal_codes")}
    answers, by_number, by_answer = placer._place_answers(
        _numbers_of(numbers), fields, none=numpy.nan, stacklevel=stacklevel + 1, **calling)
    categories = _field_categories(placer)
    columns = {}
    for field in fields:
        values = by_number.get(field)
        if values is None and field in by_answer:
            values = by_answer[field].take(answers)
        if values is None:
            dtype, category_of_answer = categories[field]
            columns[field] = pandas.Categorical.from_codes(category_of_answer.take(answers), dtype=dtype)
        elif field in _INSTANT_FIELDS:
            columns[field] = _utc_instants(values)
        elif field == "callable":
            columns[field] = pandas.Categorical(values, dtype=_CALLABLE)
        elif field in categories:
            # time_zone and zone_source where postal codes' zones stand in.
            columns[field] = pandas.Categorical(values, dtype=_postal_field_categories(placer)[field])
        else:
            columns[field] = values
    frame = pandas.DataFrame(columns, index=numbers.index, copy=False)
    if prefix:
        frame.columns = [prefix + field for field in fields]
    return frame


def _column_of(frame, column):
    """The one column of ``frame`` named ``column``, as a Series."""
    if not isinstance(frame, pandas.DataFrame):
        raise TypeError(f"place_frame places a column of a pandas DataFrame, not of {_a(frame)}")
    if not pandas.api.types.is_hashable(column):
        # pandas would take a list of names as a frame of those columns.
        raise TypeError(f"the column to place is one column's name, not {_a(column)}: "
                        f"{column!r}")
    numbers = frame[column]
    if isinstance(numbers, pandas.DataFrame):
        if isinstance(frame.columns, pandas.MultiIndex):
            raise ValueError(f"{column!r} names a group of the frame's columns, not one column: "
                             f"name it by all its levels, as a tuple")
        raise ValueError(f"the frame has {numbers.columns.size} columns named {column!r}; "
                         f"give them names of their own to place one")
    return numbers


def _names_a_column(frame, label):
    """Whether ``label``, given where an instant may be, names a column."""
    return isinstance(label, (str, tuple)) and label in frame.columns


def place_frame(frame, column, fields=None, prefix=None, placer=None, *, at=None, at_zone=None,
                window=None, windows=None, postal_column=None):
    """``frame`` with the answer columns of its column ``column`` added.

    The frame given is not changed.  The added columns are named by their
    fields, after ``prefix`` when given, and never take a name the frame
    already has: ``status_2`` beside a ``status`` of its own, as
    tel-geo-batch names them.  ``fields`` and ``placer`` as for
    ``answer_columns``.

    ``at``: one instant for every row, or the name of a column of the
    frame that holds each row's own (tel-geo-batch's ``--at-column``): a
    ``str`` that names one of its columns is that column.  ``at_zone``,
    ``window`` and ``windows`` as ``telgeo.Placer`` takes them.
    ``postal_column``: the name of a column of US ZIP codes, whose zones
    stand for the numbers' (``--postal-column``); a column of integers, as
    pandas reads one from a CSV, is taken with the leading zeros it lost.
    """
    numbers = _column_of(frame, column)
    if _names_a_column(frame, at):
        at = _column_of(frame, at)
    postal_codes = None if postal_column is None else _column_of(frame, postal_column)
    calling = {"at": at, "at_zone": at_zone, "window": window, "windows": windows,
               "postal_codes": postal_codes}
    answers = _answer_columns(numbers, fields, prefix, placer, calling, stacklevel=2)
    taken = set(frame.columns)
    fresh_names = [_free_name(name, taken) for name in answers.columns]
    if frame.columns.is_unique and not isinstance(frame.columns, pandas.MultiIndex):
        # One new frame over the same columns: setting a column at a time
        # costs more than placing them.
        columns = {name: frame[name] for name in frame.columns}
        columns.update(zip(fresh_names, (answers[name] for name in answers.columns)))
        return pandas.DataFrame(columns, index=frame.index, copy=False)
    placed = frame.copy(deep=False)
    for fresh, name in zip(fresh_names, answers.columns):
        placed[fresh] = answers[name]
    return placed


@pandas.api.extensions.register_series_accessor("telgeo")
class SeriesAccessor:
    """``series.telgeo.place(fields=None, prefix=None, placer=None, *,
    at=None, at_zone=None, window=None, windows=None, postal_codes=None)``:
    the answer columns of a Series of numbers (``answer_columns``)."""

    def __init__(self, series):
        self._series = series

    def place(self, fields=None, prefix=None, placer=None, *, at=None, at_zone=None, window=None,
              windows=None, postal_codes=None):
        calling = {"at": at, "at_zone": at_zone, "window": window, "windows": windows,
                   "postal_codes": postal_codes}
        return _answer_columns(self._series, fields, prefix, placer, calling, stacklevel=2)
