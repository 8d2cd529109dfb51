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
from telgeo._telgeo import free_name as _free_name
from telgeo._telgeo import read_answer_fields as _read_answer_fields
from telgeo._telgeo import type_with_article as _a

__all__ = ["place_frame", "answer_columns"]

# For each Placer, each text field's categories and the category of each
# answer, made on first use.
_categories = weakref.WeakKeyDictionary()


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


def _numbers_of(series):
    """The column's values as place_many reads them fastest."""
    dtype = series.dtype
    if isinstance(dtype, pandas.api.extensions.ExtensionDtype) and dtype.kind in "iuf":
        # Nullable integers and floats: phone numbers fit a float exactly.
        return series.to_numpy(dtype="float64", na_value=numpy.nan)
    return series.to_numpy()


def answer_columns(numbers, fields=None, prefix=None, placer=None):
    """The answer columns of a Series of numbers, as a DataFrame on its index.

    ``fields``: names from ``telgeo.ALL_ANSWER_FIELDS`` (or one string of
    them with commas), ``telgeo.ANSWER_FIELDS`` by default; ``prefix`` goes before each column's name;
    ``placer``: a ``telgeo.Placer``, else the default data's, loaded once per
    process.
    """
    if not isinstance(numbers, pandas.Series):
        raise TypeError(f"the numbers are a pandas Series, not {_a(numbers)}")
    fields = _read_answer_fields(fields)
    placer = telgeo._default_placer() if placer is None else placer
    answers, number_texts = placer._place_answers(_numbers_of(numbers), fields, none=numpy.nan)
    categories = _field_categories(placer)
    columns = {}
    for field in fields:
        if telgeo.FIELD_SOURCES[field] == "number":
            columns[field] = number_texts[field]
        else:
            dtype, category_of_answer = categories[field]
            columns[field] = pandas.Categorical.from_codes(category_of_answer.take(answers), dtype=dtype)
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


def place_frame(frame, column, fields=None, prefix=None, placer=None):
    """``frame`` with the answer columns of its column ``column`` added.

    The frame given is not changed.  The added columns are named by their
    fields, after ``prefix`` when given, and never take a name the frame
    already has: ``status_2`` beside a ``status`` of its own, as
    tel-geo-batch names them.  ``fields`` and ``placer`` as for
    ``answer_columns``.
    """
    answers = answer_columns(_column_of(frame, column), fields, prefix, placer)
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
    """``series.telgeo.place(fields=None, prefix=None, placer=None)``: the
    answer columns of a Series of numbers (``answer_columns``)."""

    def __init__(self, series):
        self._series = series

    def place(self, fields=None, prefix=None, placer=None):
        return answer_columns(self._series, fields, prefix, placer)
