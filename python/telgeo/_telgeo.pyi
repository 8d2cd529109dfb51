# The compiled half of telgeo (python/module.cc), as editors and type
# checkers see it: pybind11 leaves them no signatures to read.  Kept to the
# module's own by tests/python/test_stubs.py.

from typing import Any, Dict, Iterable, List, MutableSet, Tuple, Union

import numpy
import numpy.typing

#: The batch's default fields, in its order: number, e164, place, code,
#: country, time_zone, kind, status.
FIELDS: Tuple[str, ...]
#: The default fields but the number itself: what place_many() returns
#: when no fields are asked for.
ANSWER_FIELDS: Tuple[str, ...]
#: Every answer field that may be asked for, ANSWER_FIELDS first, then those
#: given only when asked for (zone_source).
ALL_ANSWER_FIELDS: Tuple[str, ...]
#: What decides each field, every one that may be asked for: "number" (the
#: number itself) or "answer".
FIELD_SOURCES: Dict[str, str]
#: The table of answers' file name in a data directory: tel-geo-answers.csv.
ANSWER_TABLE_NAME: str

class DataError(RuntimeError):
    """A table of answers that is missing, unreadable or faulty."""

#: A column of numbers as the compiled part reads it: an iterable of str,
#: bytes, int, float or None, or a one-dimensional NumPy array of strings,
#: integers or floats.
_Numbers = Union[Iterable[Any], numpy.typing.NDArray[Any]]
#: Answer fields as asked for: None for ANSWER_FIELDS, names from
#: ALL_ANSWER_FIELDS, or one str of them with commas.
_Fields = Union[None, str, Iterable[str]]

def type_with_article(object: Any) -> str:
    """The type of object as Python code names it, after "a" or "an": "a dict"."""

def read_answer_fields(fields: _Fields) -> Tuple[str, ...]:
    """The answer fields asked for, in the order asked; ValueError with
    tel-geo-batch's message for a name that is no answer field or one given
    twice."""

def free_name(name: str, taken: MutableSet[str]) -> str:
    """name, or the first of name_2, name_3, ... that taken lacks, as
    tel-geo-batch names an added column; it is then added to taken."""

class Placer:
    """A table of answers, loaded and checked; telgeo.Placer is its public face."""

    def __init__(self, table_path: Union[str, bytes]) -> None:
        """Reads and checks the table of answers at table_path; DataError when it cannot."""
    def answer_texts(self) -> Dict[str, List[str]]:
        """{field: [text of answer 0, answer 1, ...]} for the fields an answer decides."""
    def place_many(self, numbers: _Numbers, fields: _Fields,
                   missing: Tuple[Any, ...] = ()) -> Dict[str, numpy.typing.NDArray[numpy.object_]]:
        """{field: object array} for the answer fields asked (read_answer_fields)."""
    def place_answers(
        self, numbers: _Numbers, fields: _Fields, missing: Tuple[Any, ...] = (), none: Any = ""
    ) -> Tuple[numpy.typing.NDArray[numpy.intp], Dict[str, numpy.typing.NDArray[numpy.object_]]]:
        """(answer numbers as an intp array, {field: object array} for the
        fields asked that the number decides); none where a number has no
        text."""
    def place_one(self, number: Union[str, bytes, int, float, None],
                  missing: Tuple[Any, ...] = ()) -> Tuple[Any, ...]:
        """One number's default fields, in the order of FIELDS."""
