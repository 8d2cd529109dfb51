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
area code).  Where the data says nothing, a field is the empty string, as in
the batch's CSV.  ``FIELD_SOURCES`` says what decides each field: "number"
(the number itself) or "answer" (the answer of the prefix that places it,
the same for every number it places).  The fields, their sources and the
rules for naming them are the batch's own library's, compiled in.
"""

import collections
import os
import sys
import threading

import numpy

from . import _own_data
# ANSWER_FIELDS: the fields that place_many() returns unasked, the default
# fields but the number itself; ALL_ANSWER_FIELDS: those it may be asked for.
# FIELD_SOURCES: {field: "number" or "answer"}, for every field.
from ._telgeo import (ALL_ANSWER_FIELDS, ANSWER_FIELDS, ANSWER_TABLE_NAME, FIELD_SOURCES, FIELDS,
                      DataError)
from ._telgeo import Placer as _LoadedPlacer

__all__ = ["ALL_ANSWER_FIELDS", "ANSWER_TABLE_NAME", "ANSWER_FIELDS", "Answer", "DataError",
           "FIELD_SOURCES", "FIELDS", "Placer", "data_directory"]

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
        self._loaded = _LoadedPlacer(os.fsencode(f"{given}/{ANSWER_TABLE_NAME}"))
        texts = self._loaded.answer_texts()
        # For each field the answer decides, its text by answer number, as
        # an array to take from.
        self._texts = {field: numpy.array(texts[field], dtype=object) for field in texts}

    def __repr__(self):
        return f"telgeo.Placer({self.directory!r})"

    def __reduce__(self):
        return (_placer_in, (self.directory,))

    def place(self, number):
        """One number's ``Answer``: ``placer.place("1-800-FLOWERS").status``.

        The number is a ``str`` written any way people write one, ``bytes``,
        an ``int`` (its digits), a ``float`` holding an integer, or ``None``
        (invalid).
        """
        return Answer._make(self._loaded.place_one(number, _missing()))

    def place_many(self, numbers, fields=None):
        """Places a column of numbers: ``{field: numpy array}``.

        ``numbers``: a list, tuple or any iterable of what ``place()`` takes,
        or a one-dimensional NumPy array of strings, integers or floats,
        which is read from its buffer without a Python object per number.
        ``fields``: names from ``ALL_ANSWER_FIELDS`` (or one string of them
        with commas), ``ANSWER_FIELDS`` by default.

        Each array has one element per number, in order.  The text fields
        are object arrays whose elements are shared: one ``str`` per
        distinct text, however many numbers have it.  ``e164`` is one
        ``str`` per number, "" where a number is not whole.
        """
        return self._loaded.place_many(_column(numbers), fields, _missing())

    def _place_answers(self, numbers, fields, none=""):
        """``(answers, texts)``: the answer numbers of a column, an array of
        indexes into ``_texts[field]``, and ``{field: object array}`` for
        each of the answer fields ``fields`` that the number decides
        (``none`` where a number has no text)."""
        return self._loaded.place_answers(_column(numbers), fields, _missing(), none)


def _column(numbers):
    """A column as the compiled part reads it: a pandas Series (or anything
    else with an __array__ that is not a list) as its NumPy values."""
    if not isinstance(numbers, (list, tuple, numpy.ndarray)) and hasattr(numbers, "__array__"):
        return numpy.asarray(numbers)
    return numbers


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

