# The compiled half of telgeo (python/module.cc), as editors and type
# checkers see it: pybind11 leaves them no signatures to read.  Kept to the
# module's own by tests/python/test_stubs.py.

import datetime
from typing import Any, Dict, Iterable, List, MutableSet, Optional, Tuple, Union

import numpy
import numpy.typing

#: The batch's default fields, in its order: number, e164, place, code,
#: country, time_zone, kind, status.
FIELDS: Tuple[str, ...]
#: The default fields but the number itself: what place_many() returns
#: when no fields are asked for.
ANSWER_FIELDS: Tuple[str, ...]
#: Every answer field that may be asked for, ANSWER_FIELDS first, then those
#: given only when asked for (zone_source, utc_offset, local_time, callable,
#: callable_from, callable_until).
ALL_ANSWER_FIELDS: Tuple[str, ...]
#: What decides each field, every one that may be asked for: "number" (the
#: number itself), "answer", or "instant" (the answer's zones at an instant).
FIELD_SOURCES: Dict[str, str]
#: The table of answers' file name in a data directory: tel-geo-answers.csv.
ANSWER_TABLE_NAME: str
#: The zones of US ZIP codes' file name beside it: tel-geo-zip-zones.csv.
ZIP_ZONE_TABLE_NAME: str

class DataError(RuntimeError):
    """A table of answers that is missing, unreadable or faulty."""

#: A column of numbers as the compiled part reads it: an iterable of str,
#: bytes, int, float or None, or a one-dimensional NumPy array of strings,
#: integers or floats.
_Numbers = Union[Iterable[Any], numpy.typing.NDArray[Any]]
#: Answer fields as asked for: None for ANSWER_FIELDS, names from
#: ALL_ANSWER_FIELDS, or one str of them with commas.
_Fields = Union[None, str, Iterable[str]]
#: One instant: tel-geo-batch's text, a datetime (one without a zone is read
#: in at_zone), or Unix seconds; None for now.
_Instant = Union[None, str, bytes, datetime.datetime, int, float]
#: One instant, or a column of them: an iterable of instants, an object
#: array, float64 Unix seconds or datetime64[s] clock readings in at_zone.
_Instants = Union[_Instant, Iterable[Any], numpy.typing.NDArray[Any]]
#: A table's path, as the file system's bytes or a str.
_Path = Union[None, str, bytes]

def type_with_article(object: Any) -> str:
    """The type of object as Python code names it, after "a" or "an": "a dict"."""

def read_answer_fields(fields: _Fields) -> Tuple[str, ...]:
    """The answer fields asked for, in the order asked; ValueError with
    tel-geo-batch's message for a name that is no answer field or one given
    twice."""

def free_name(name: str, taken: MutableSet[str]) -> str:
    """name, or the first of name_2, name_3, ... that taken lacks, as
    tel-geo-batch names an added column; it is then added to taken."""

class CallingKeywords:
    """The keywords of when to call, as a call was given them."""

    def __init__(self, at: _Instants = None, at_zone: Optional[str] = None,
                 window: Optional[str] = None, windows: _Path = None,
                 postal_codes: Union[None, str, bytes, int, float, _Numbers] = None) -> None:
        """at (one instant, or a column of them), at_zone, window, windows (a
        table's path) and postal_codes (one code for place_one, else a column
        of them)."""

class Placer:
    """A table of answers, loaded and checked; telgeo.Placer is its public face."""

    def __init__(self, table_path: Union[str, bytes], zip_zone_path: Union[str, bytes]) -> None:
        """Reads and checks the table of answers at table_path; DataError when
        it cannot.  The table of ZIP codes' zones at zip_zone_path is read
        when postal codes are first given."""
    def answer_texts(self) -> Dict[str, List[str]]:
        """{field: [text of answer 0, answer 1, ...]} for the fields an answer decides."""
    def postal_zone_names(self) -> Tuple[str, ...]:
        """Every zone the table of ZIP codes gives, each once, sorted."""
    def place_many(
        self, numbers: _Numbers, fields: _Fields, missing: Tuple[Any, ...] = (),
        calling: Optional[CallingKeywords] = None, stacklevel: int = 1
    ) -> Dict[str, numpy.typing.NDArray[numpy.object_]]:
        """{field: object array} for the answer fields asked
        (read_answer_fields); callable_from and callable_until as datetimes
        in UTC.  A RuntimeWarning, stacklevel frames up, for instants of a
        column of them that cannot be read."""
    def place_answers(
        self, numbers: _Numbers, fields: _Fields, missing: Tuple[Any, ...] = (), none: Any = "",
        calling: Optional[CallingKeywords] = None, stacklevel: int = 1
    ) -> Tuple[numpy.typing.NDArray[numpy.intp], Dict[str, numpy.typing.NDArray[Any]],
               Dict[str, numpy.typing.NDArray[Any]]]:
        """(answer numbers as an intp array, {field: array} for the fields
        asked that are made for each number, {field: array by answer number}
        for those made for one instant); none where a number has no text,
        instants as int64 nanoseconds (NaT for none)."""
    def place_one(
        self, number: Union[str, bytes, int, float, None], missing: Tuple[Any, ...] = (),
        fields: _Fields = None, calling: Optional[CallingKeywords] = None
    ) -> Tuple[Any, ...]:
        """One number's fields in the order asked: FIELDS for None, else the
        answer fields named, as place_many gives them."""
