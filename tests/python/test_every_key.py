"""Every key from 200200 to 999999 through the module and through
tel-geo-batch, on the same data: the six digits alone as str, and a whole
number under each key as an integer, with a line that differs from key to
key so that the rows decided by the line's first digit are met too."""

import numpy

from conftest import assert_same_answers, batch_rows

KEYS = numpy.arange(200200, 1000000, dtype=numpy.int64)


def test_every_key_alone(placer):
    keys = [str(key) for key in KEYS.tolist()]
    assert_same_answers(placer.place_many(keys), batch_rows(keys), keys)


def test_a_whole_number_under_every_key(placer):
    numbers = KEYS * 10000 + KEYS * 7919 % 10000
    texts = [str(number) for number in numbers.tolist()]
    assert_same_answers(placer.place_many(numbers), batch_rows(texts), texts)
