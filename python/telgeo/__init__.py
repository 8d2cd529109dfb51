"""Where a North American telephone number belongs, placed in-process.

The same data, number rules and answers as ``tel-geo-batch``, over the same
library::

    >>> import telgeo
    >>> placer = telgeo.Placer()
    >>> placer.place("1-212-FLOWERS").place
    'New York'
    >>> placer.place_many(["(212) 555-0100", 4185550100, b"911"])["status"]
    array(['found', 'found', 'invalid'], dtype=object)

``telgeo.pandas`` adds pandas (and so Dask) on top: ``place_frame`` and the
``Series.telgeo`` accessor.

Fields (``FIELDS``, the batch's default columns in its order): ``number``
(as given), ``e164`` ("+1" and ten digits, for a whole number), ``place``,
``code``, ``country``, ``time_zone`` (zone names, a blank between two),
``kind`` and ``status`` ("found", "not-found" or "invalid").  Others are
given only when asked for by name (``ALL_ANSWER_FIELDS`` lists every answer
field): ``zone_source`` ("exchange" where the data names zones for the
number's exchange, "area-code" where only for a shorter prefix such as its
area code, "postal-code" where a postal code's zone stands in), and the
fields of when to call, at an instant (``at=``, now by default):
``utc_offset`` ("-05:00", one for each distinct offset of the number's
zones, a blank between two), ``local_time`` ("2026-12-14T08:30:00-05:00",
one for each offset), ``callable`` ("yes" or "no": inside the calling
window, 08:00-21:00 by default, in every zone of the number),
``callable_from`` and ``callable_until`` (the first stretch, at or after
the instant, in which it is callable: datetimes in UTC).  Where the data
says nothing, a text field is the empty string, as in the batch's CSV, and
an instant None.  ``FIELD_SOURCES`` says what decides each field: "number"
(the number itself), "answer" (the answer of the prefix that places it,
the same for every number it places) or "instant" (the answer's zones at
the instant).  The fields, their sources, the rules for naming them and the
rules of time zones and windows are the batch's own library's, compiled in.
"""

import collections
import datetime
import os
import sys
import threading

import numpy

from . import _own_data
# ANSWER_FIELDS: the fields that place_many() returns unasked, the default
# fields but the number itself; ALL_ANSWER_FIELDS: those it may be asked for.
# FIELD_SOURCES: {field: "number", "answer" or "instant"}, for every field.
from ._telgeo import (ALL_ANSWER_FIELDS, ANSWER_FIELDS, ANSWER_TABLE_NAME, FIELD_SOURCES, FIELDS,
                      ZIP_ZONE_TABLE_NAME, DataError)
from ._telgeo import CallingKeywords as _CallingKeywords
from ._telgeo import Placer as _LoadedPlacer
from ._telgeo import read_answer_fields as _read_answer_fields

__all__ = ["ALL_ANSWER_FIELDS", "ANSWER_TABLE_NAME", "ANSWER_FIELDS", "Answer", "DataError",
           "FIELD_SOURCES", "FIELDS", "Placer", "ZIP_ZONE_TABLE_NAME", "data_directory"]

DataError.__module__ = __name__
DataError.__doc__ = ("A table of answers that is missing, unreadable or faulty.  Its message is "
                     "tel-geo-batch's: one line for each problem, \"PATH:LINE: what\", and a count.")

Answer = collections.namedtuple("Answer", FIELDS)
Answer.__doc__ = "One number's answer: the number as given, then the batch's default fields."


def data_directory():
    """Where ``Placer()`` finds its data when given no directory.

    As tel-geo-batch looks: the current directory if it holds
    tel-geo-answers.csv; else this copy's own data, which is the build
    directory for the build tree's package, the installed data directory
    (``PREFIX/share/tel-geo``; ``/usr/share/tel-geo`` for the Debian package)
    for an installed one, and the package's ``data`` directory for one
    installed from its wheel.
    """
    if os.path.exists(ANSWER_TABLE_NAME):
        return "."
    package = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(package, _own_data.DIRECTORY_FROM_PACKAGE))


class Placer:
    """A table of answers, loaded once, that places telephone numbers.

    ``Placer(directory=None)`` reads ``directory/tel-geo-answers.csv``, or
    without a directory the table ``data_directory()`` names, and checks it
    as tel-geo-batch does; a missing or faulty table raises ``DataError``
    with the batch's message.  The directory is named as ``open()`` names a
    path: a ``str``, ``bytes`` or ``os.PathLike`` such as ``pathlib.Path``;
    an empty name is refused (ValueError), "." is the current directory.  A
    Placer never changes: any number of threads may place with one at once,
    and placing releases the GIL.

    A Placer pickles as its data directory, and a pickled Placer is loaded
    once per process (a Dask worker loads it for its first task, then
    reuses it).

    Postal codes (``postal_code=``, ``postal_codes=``) are looked up in
    ``directory/tel-geo-zip-zones.csv``, the zones of US ZIP codes that the
    data ships beside the table of answers, read when they are first given.

    The keywords of when to call, the same for ``place()``,
    ``place_many()`` and ``telgeo.pandas``, as tel-geo-batch's options:

    - ``at``: the instant (``--at``): a ``datetime.datetime`` with a zone
      (a ``pandas.Timestamp`` is one), a ``str`` as the batch reads one
      ("2026-12-14T13:30:00Z", with "Z" or an offset, or Unix seconds), or
      Unix seconds as an ``int`` or ``float``; now by default.  A date and
      time without a zone is read on the clock of ``at_zone``, and is a
      ValueError without one.  The fraction of a second is dropped.
    - ``at_zone``: the zone of instants given without one, such as "UTC"
      or "America/Chicago" (``--at-zone``).
    - ``window``: the calling window, local time, "08:00-21:00" by default
      (``--window``); its end is not in it.
    - ``windows``: the path of a CSV table ``code,days,start,end`` of
      narrower windows by state, province or country code (``--windows``).

    A bad instant, zone, window or table raises ValueError with the batch's
    words (a table's with its ``FILE:LINE``).  Like placing, the work runs
    without the GIL.
    """

    __slots__ = ("directory", "_loaded", "_texts", "__weakref__")

    def __init__(self, directory=None):
        given = data_directory() if directory is None else os.fsdecode(directory)
        if not given:
            # The table would be read from the root ("" + "/tel-geo-answers.csv")
            # while abspath("") is the current directory: a pickled Placer
            # would load other data than its own.
            raise ValueError("the data directory's name is empty; "
                             "give \".\" for the current directory")
        #: The data directory, as an absolute path (a str; a name that was
        #: not UTF-8 keeps its bytes as os.fsdecode does).
        self.directory = os.path.abspath(given)
        # The table's path as the batch writes it, so that messages match;
        # as bytes, so that a name in no encoding reaches the file system
        # as it was given.
        self._loaded = _LoadedPlacer(os.fsencode(f"{given}/{ANSWER_TABLE_NAME}"),
                                     os.fsencode(f"{given}/{ZIP_ZONE_TABLE_NAME}"))
        texts = self._loaded.answer_texts()
        # For each field the answer decides, its text by answer number, as
        # an array to take from.
        self._texts = {field: numpy.array(texts[field], dtype=object) for field in texts}

    def __repr__(self):
        return f"telgeo.Placer({self.directory!r})"

    def __reduce__(self):
        return (_placer_in, (self.directory,))

    def place(self, number, fields=None, *, at=None, at_zone=None, window=None, windows=None,
              postal_code=None):
        """One number's ``Answer``: ``placer.place("1-800-FLOWERS").status``;
        or with ``fields``, a ``dict`` of the fields asked.

        The number is a ``str`` written any way people write one, ``bytes``,
        an ``int`` (its digits), a ``float`` holding an integer, or ``None``
        (invalid).  Without ``fields``, the ``Answer`` named tuple of the
        default fields, ``FIELDS``.  With ``fields`` (names from
        ``ALL_ANSWER_FIELDS``, or one string of them with commas), ``{field:
        value}`` in the order asked, each as ``place_many()`` gives it::

            placer.place("(212) 555-0100", fields="callable,callable_until",
                          at="2026-12-14T13:30:00Z")
            # {'callable': 'yes', 'callable_until': datetime.datetime(2026, 12, 15, 2, 0,
            #                                                          tzinfo=datetime.timezone.utc)}

        ``postal_code``: the US ZIP code of the number's holder, whose zone
        then stands for the number's own: ``time_zone`` is that zone,
        ``zone_source`` "postal-code", and the time fields are worked out
        in it (a number without zones of its own, a toll-free one, keeps
        none).  An ``int`` is a ZIP code that lost its leading zeros (2134
        is 02134).  ``at``, ``at_zone``, ``window`` and ``windows`` as the
        class says; ``at`` is one instant.
        """
        values = self._loaded.place_one(number, _missing(), fields,
                                        _calling(at, at_zone, window, windows, postal_code))
        if fields is None:
            return Answer._make(values)
        return dict(zip(_read_answer_fields(fields), values))

    def place_many(self, numbers, fields=None, *, at=None, at_zone=None, window=None, windows=None,
                   postal_codes=None):
        """Places a column of numbers: ``{field: numpy array}``.

        ``numbers``: a list, tuple or any iterable of what ``place()`` takes,
        or a one-dimensional NumPy array of strings, integers or floats,
        which is read from its buffer without a Python object per number.
        ``fields``: names from ``ALL_ANSWER_FIELDS`` (or one string of them
        with commas), ``ANSWER_FIELDS`` by default.

        Each array has one element per number, in order.  The text fields
        are object arrays whose elements are shared: one ``str`` per
        distinct text, however many numbers have it.  ``e164`` is one
        ``str`` per number, "" where a number is not whole;
        ``local_time`` one for each distinct instant and offset.
        ``callable_from`` and ``callable_until`` are object arrays of
        ``datetime.datetime`` in UTC, None where there is none.

        ``at``: one instant for every number (as the class says), or a
        column of them, one per number (a call's start, say), as tel-geo-batch's
        ``--at-column``: a list, tuple or iterable of instants, a NumPy
        array (``datetime64``, whose values have no zone and are read in
        ``at_zone``, which they then need; strings; Unix seconds), or a
        pandas Series (taken by position; ``datetime64[ns, UTC]`` and any
        other zone are instants as they are).  In a column, None, NaN, NaT
        and ``pandas.NA`` are no instant, and an instant that cannot be read
        (one without a zone and no ``at_zone``, text that is no date and
        time) leaves that number's time fields empty, as the batch does,
        with one ``RuntimeWarning`` for the call that counts them and shows
        the first.

        ``postal_codes``: a column of US ZIP codes, one per number (None
        or "" for none), as ``place()``'s ``postal_code``.

        With one instant for the column, the time fields are worked out
        once for each schedule (each distinct set of zones and windows)
        and shared; with a column of instants or postal codes, for each
        number, in the pass that places it.
        """
        calling = _calling(at, at_zone, window, windows, _column(postal_codes))
        return self._loaded.place_many(_column(numbers), fields, _missing(), calling, stacklevel=2)

    def _place_answers(self, numbers, fields, none="", *, at=None, at_zone=None, window=None,
                       windows=None, postal_codes=None, stacklevel=1):
        """``(answers, by_number, by_answer)``: the answer numbers of a
        column, an array of indexes into ``_texts[field]``; ``{field:
        array}`` for each of the answer fields ``fields`` made for each
        number (those the number decides, and those of when to call where
        numbers bring their own instant or postal code), with ``none``
        where a number has no text; and ``{field: array by answer
        number}`` for those of when to call at one instant.  Instants are
        int64 nanoseconds since the epoch, NaT for none.  ``stacklevel``:
        the frames up to the caller's own, for the warning of instants
        that cannot be read."""
        calling = _calling(at, at_zone, window, windows, _column(postal_codes))
        return self._loaded.place_answers(_column(numbers), fields, _missing(), none, calling,
                                          stacklevel=stacklevel + 1)


def _column(numbers):
    """A column as the compiled part reads it: a pandas Series (or anything
    else with an __array__ that is not a list) as its NumPy values."""
    if not isinstance(numbers, (list, tuple, numpy.ndarray)) and hasattr(numbers, "__array__"):
        return numpy.asarray(numbers)
    return numbers


# What the compiled part reads as one instant.
_ONE_INSTANT = (str, bytes, datetime.datetime, int, float)


def _instants(at):
    """``at`` as the compiled part reads it: one instant as it is; a column
    as a list, an object array, Unix seconds in float64 (NaN for none) or
    clock readings in datetime64[s] (NaT for none)."""
    if at is None or isinstance(at, _ONE_INSTANT):
        return at
    if isinstance(at, numpy.datetime64):
        # A clock reading without a zone, as the batch reads one so written.
        return "NaT" if numpy.isnat(at) else numpy.datetime_as_string(at, unit="s")
    if isinstance(at, numpy.generic):
        return at.item()  # NumPy's numbers: Python's
    dtype = getattr(at, "dtype", None)
    if getattr(dtype, "tz", None) is not None:
        # pandas' datetime64[ns, zone]: instants, whatever the zone shown.
        nanoseconds = numpy.asarray(getattr(at, "array", at).asi8)
        seconds = (nanoseconds // 1_000_000_000).astype("float64")
        seconds[numpy.asarray(at.isna())] = numpy.nan
        return seconds
    if hasattr(at, "to_numpy") and not isinstance(at, numpy.ndarray):
        # pandas: nullable numbers with NaN for their missing values.
        nullable = dtype is not None and not isinstance(dtype, numpy.dtype)
        if nullable and getattr(dtype, "kind", None) in ("i", "u", "f"):
            at = at.to_numpy(dtype="float64", na_value=numpy.nan)
        else:
            at = at.to_numpy()
    elif not isinstance(at, (list, tuple, numpy.ndarray)) and hasattr(at, "__array__"):
        at = numpy.asarray(at)
    if isinstance(at, numpy.ndarray):
        if at.dtype.kind == "M":
            return at.astype("datetime64[s]")
        if at.dtype.kind in "iuf":
            return at.astype("float64")
        if at.dtype.kind in "US":
            return at.astype(object)
    return at


def _calling(at, at_zone, window, windows, postal_codes):
    """The keywords of when to call as the compiled part takes them: None
    for a call that gives none of them; a path as the file system's bytes."""
    if at is None and at_zone is None and window is None and windows is None \
            and postal_codes is None:
        return None
    return _CallingKeywords(_instants(at), at_zone, window,
                            None if windows is None else os.fsencode(windows), postal_codes)


_loaded_placers = {}
_loading = threading.Lock()


def _placer_in(directory):
    """The Placer of a data directory, loaded on first use in this process."""
    with _loading:
        placer = _loaded_placers.get(directory)
        if placer is None:
            placer = _loaded_placers[directory] = Placer(directory)
        return placer


def _default_placer():
    """The Placer of data_directory(), loaded once per process."""
    return _placer_in(os.path.abspath(data_directory()))


def _missing():
    """Objects that stand for no number: pandas' missing values, once pandas
    is in use (telgeo itself never imports it)."""
    pandas = sys.modules.get("pandas")
    return () if pandas is None else (pandas.NA, pandas.NaT)

