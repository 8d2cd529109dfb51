"""The kind of every ten-digit national number of country code 1, from the
number patterns of libphonenumber-js metadata:

- NumberKinds(path): every region's patterns as one automaton: start,
  step(state, digit), walk(digits, state=None), kinds(state, remaining) (the
  kinds of every number those digits begin), kind_of(number);
- KINDS: every kind a number can have, as nanp-answers.csv names it ("" is
  none); NATIONAL_NUMBER_DIGITS: the length of every number of the plan;
- region_types(path, region, fields, compile_pattern) and
  possible_lengths(path, where, lengths): one region's patterns, read and
  checked for NumberKinds.
"""

import collections

from .patterns import DIGITS, DigitPattern
from .sources import SourceError, leading_digits_of, load_regions

NATIONAL_NUMBER_DIGITS = 10

# Fields of a region's array in metadata format 4, beside those that the
# sources module reads.
NATIONAL_NUMBER_PATTERN_FIELD = 2
POSSIBLE_LENGTHS_FIELD = 3
TYPES_FIELD = 11

# The slots of field 11, each 0 or [pattern] or [pattern, possible lengths].
# The package's METADATA.md names the first four in this order (fixed line,
# mobile, toll free, premium rate); the others follow from regions whose
# number types are well known, checked against metadata.max.json 1.12.40:
# GB's personal numbers 70 in slot 4, its UANs 3[0347] and 55 in slot 6, its
# pagers 76 in slot 7 and its VoIP 56 in slot 8; IT's voicemail 3[2-8] of 11
# and 12 digits in slot 5; IT's 84 and FR's 81 and 82, shared cost, in slot 9.
TYPE_SLOTS = ("fixed-line", "mobile", "toll-free", "premium-rate", "personal",
              "voicemail", "uan", "pager", "voip", "shared-cost")
# libphonenumber tries these before fixed line and mobile, in this order, and
# the first that matches is the number's type.
SPECIAL_KINDS = ("premium-rate", "toll-free", "shared-cost", "voip", "personal",
                 "pager", "uan", "voicemail")
FIXED_LINE_OR_MOBILE = "fixed-line-or-mobile"
KINDS = (FIXED_LINE_OR_MOBILE, "fixed-line", "mobile") + SPECIAL_KINDS


RegionTypes = collections.namedtuple(
    "RegionTypes", "region leading general types mobile_as_fixed patterns")


def possible_lengths(path, where, lengths):
    if not isinstance(lengths, list) or not lengths \
            or not all(isinstance(n, int) and n > 0 for n in lengths):
        raise SourceError(f"{path}: {where}: possible lengths {lengths!r} are not a "
                          "list of lengths")
    return lengths


def region_types(path, region, fields, compile_pattern):
    """A region's leading digits, national number pattern and number types,
    each pattern compiled.  A type whose possible lengths leave out ten
    digits is left out: it never matches a number of the plan."""
    if len(fields) <= TYPES_FIELD or not isinstance(fields[TYPES_FIELD], list):
        raise SourceError(f"{path}: region {region} has no number types (field "
                          f"{TYPES_FIELD}); metadata.max.json has them")
    general = fields[NATIONAL_NUMBER_PATTERN_FIELD]
    if not isinstance(general, str) or not general:
        raise SourceError(f"{path}: region {region}: national number pattern "
                          f"{general!r} is not a pattern")
    lengths = possible_lengths(path, f"region {region}", fields[POSSIBLE_LENGTHS_FIELD])
    slots = fields[TYPES_FIELD]
    if len(slots) > len(TYPE_SLOTS):
        raise SourceError(f"{path}: region {region}: {len(slots)} type slots, "
                          f"only {len(TYPE_SLOTS)} known")
    types = {}
    mobile_as_fixed = False
    for kind, entry in zip(TYPE_SLOTS, slots):
        where = f"region {region} {kind}"
        if entry == 0:
            continue
        if not isinstance(entry, list) or not 1 <= len(entry) <= 2 \
                or not isinstance(entry[0], str):
            raise SourceError(f"{path}: {where}: {entry!r} is not [pattern] or "
                              "[pattern, possible lengths]")
        type_lengths = possible_lengths(path, where, entry[1]) if len(entry) == 2 else lengths
        if entry[0] == "":
            # libphonenumber-js keeps a mobile pattern equal to the fixed-line
            # one as an empty string.
            if kind != "mobile" or "fixed-line" not in types:
                raise SourceError(f"{path}: {where}: an empty pattern stands only for a "
                                  "mobile pattern equal to the fixed-line one")
            mobile_as_fixed = True
            continue
        compiled = compile_pattern(entry[0], f"{path}: {where}")
        if NATIONAL_NUMBER_DIGITS in type_lengths:
            types[kind] = compiled
    leading = leading_digits_of(path, region, fields)
    if leading is not None:
        # The leading digits need match only the beginning of the number.
        leading = compile_pattern(f"(?:{leading})\\d*", f"{path}: region {region} leading digits")
    general = compile_pattern(general, f"{path}: region {region} national number")
    if NATIONAL_NUMBER_DIGITS not in lengths:
        general = None
    patterns = frozenset(p for p in [leading, general, *types.values()] if p is not None)
    return RegionTypes(region, leading, general, types, mobile_as_fixed, patterns)


class NumberKinds:
    """The kind of every ten-digit national number of code 1, as one
    automaton whose state after some digits stands for every number that
    begins with them: the states of all the patterns still alive, numbered
    as they are met.

    A number belongs to the first region, in region code order (the order in
    which the place mapping settles a collision), whose leading digits begin
    it; failing that, to the first region without leading digits, in the
    metadata's order, whose patterns give it a type."""

    def __init__(self, path):
        compiled = {}

        def compile_pattern(text, where):
            if text not in compiled:
                compiled[text] = len(compiled)
                self._patterns.append(DigitPattern(text, where))
            return compiled[text]

        self._patterns = []
        regions = [region_types(path, region, fields, compile_pattern)
                   for region, fields in load_regions(path).items()]
        self._leading_regions = sorted((r for r in regions if r.leading is not None),
                                       key=lambda r: r.region)
        self._other_regions = [r for r in regions if r.leading is None]
        self._states = []
        self._ids = {}
        self._next = {}
        self._kinds = {}
        self.start = self._intern({index: pattern.start
                                   for index, pattern in enumerate(self._patterns)})

    def step(self, state, digit):
        key = (state, digit)
        if key not in self._next:
            live = {}
            for index, pattern_state in self._states[state]:
                pattern = self._patterns[index]
                following = pattern.step(pattern_state, digit)
                if following != pattern.dead:
                    live[index] = following
            self._next[key] = self._intern(live)
        return self._next[key]

    def walk(self, digits, state=None):
        state = self.start if state is None else state
        for digit in digits:
            state = self.step(state, digit)
        return state

    def kinds(self, state, remaining):
        """The kinds, "" for none, of the numbers that the state's digits and
        any `remaining` more digits make."""
        key = (state, remaining)
        if key not in self._kinds:
            if remaining == 0:
                self._kinds[key] = frozenset([self._kind(state)])
            else:
                self._kinds[key] = frozenset().union(
                    *(self.kinds(self.step(state, digit), remaining - 1) for digit in DIGITS))
        return self._kinds[key]

    def kind_of(self, number):
        (kind,) = self.kinds(self.walk(number), 0)
        return kind

    def _kind(self, state):
        matched = {index for index, pattern_state in self._states[state]
                   if self._patterns[index].accepts(pattern_state)}
        for region in self._leading_regions:
            if region.leading in matched:
                return self._kind_in(region, matched)
        for region in self._other_regions:
            kind = self._kind_in(region, matched)
            if kind:
                return kind
        return ""

    @staticmethod
    def _kind_in(region, matched):
        """The type as libphonenumber decides it within a region."""
        if region.general not in matched:
            return ""
        for kind in SPECIAL_KINDS:
            if region.types.get(kind) in matched:
                return kind
        if region.types.get("fixed-line") in matched:
            if region.mobile_as_fixed or region.types.get("mobile") in matched:
                return FIXED_LINE_OR_MOBILE
            return "fixed-line"
        if region.types.get("mobile") in matched:
            return "mobile"
        return ""

    def _intern(self, live):
        """The patterns of a region whose leading digits no longer match are
        dropped, unless another region shares them: they can no longer
        decide anything, and fewer patterns make fewer states."""
        wanted = set()
        for region in self._leading_regions + self._other_regions:
            if region.leading is None or region.leading in live:
                wanted |= region.patterns
        key = tuple(sorted((index, state) for index, state in live.items() if index in wanted))
        if key not in self._ids:
            self._ids[key] = len(self._states)
            self._states.append(key)
        return self._ids[key]
