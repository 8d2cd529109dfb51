"""nanp.csv, the lookup's table of prefix, place and code, made from the
geocoding entries and the other countries' leading digits:

- build_table(entries, leading_digits, notes): its rows, sorted by prefix,
  and {area code: region} of the other countries of the plan;
  check_table(rows) refuses a table that tel-geo-build would reject;
  write_csv(rows, out);
- Row: a row, with the rank that won it its prefix, its source key and the
  whole name that nanp-answers.csv shows;
- Notes: counts of what was changed or decided, each one said on stderr;
- the steps of build_table: other_country_area_codes(leading_digits, notes),
  CodeChooser (the code of a name that stands alone), source_rows,
  country_rows and merge, with region_name, split_name, most_frequent and
  area_code_prefixes;
- a place's text: transliterate(name) into code page 437, cut_place(text)
  to PLACE_LENGTH characters, fit_place(name, source, notes) both with a
  note; is_allowed(char) says whether a place may hold the character;
- CODE_PATTERN: a state, province or country code.
"""

import collections
import csv
import re
import sys
import unicodedata

from . import PROGRAM
from .sources import SourceError

PLACE_LENGTH = 10
CODE_PATTERN = re.compile(r"[A-Z]{2}")
# Bytes 241 to 255 stand for runs of blanks in tel-geo.dat, 0 to 31 and 127
# are control codes: a place may use only the other bytes of the code page.
FIRST_BYTE, LAST_BYTE, DELETE_BYTE = 32, 240, 127

# Exchanges beginning with 0 or 1 are not assigned, so an entry for a whole
# area code covers exchanges 200 to 999: prefixes NPA2 to NPA9.
ASSIGNED_EXCHANGE_DIGITS = "23456789"

# Letters that NFKD does not take apart into a base letter and marks.
TRANSLITERATIONS = {
    "œ": "oe", "Œ": "OE", "ø": "o", "Ø": "O", "ł": "l", "Ł": "L",
    "đ": "d", "Đ": "D", "ı": "i",
}

# Names that stand alone in area codes that have no "City, ST" entry and
# that no other area code's "City, ST" entries give a code for either.
# "British Colombia" is the source's own spelling (257).
FALLBACK_CODES = {
    "Washington D.C.": "DC",
    "British Colombia": "BC",
}

# The English names of the other regions of country code 1, which the country
# rows show.  libphonenumber-js carries no names, so they live here; their
# first ten characters, all that a row keeps, are the ones the table has
# always shown (python3-phonenumbers 8.12.57's English region names).
REGION_NAMES = {
    "AG": "Antigua and Barbuda",
    "AI": "Anguilla",
    "AS": "American Samoa",
    "BB": "Barbados",
    "BM": "Bermuda",
    "BS": "Bahamas",
    "DM": "Dominica",
    "DO": "Dominican Republic",
    "GD": "Grenada",
    "GU": "Guam",
    "JM": "Jamaica",
    "KN": "Saint Kitts and Nevis",
    "KY": "Cayman Islands",
    "LC": "Saint Lucia",
    "MP": "Northern Mariana Islands",
    "MS": "Montserrat",
    "PR": "Puerto Rico",
    "SX": "Sint Maarten",
    "TC": "Turks And Caicos Islands",
    "TT": "Trinidad and Tobago",
    "VC": "Saint Vincent and the Grenadines",
    "VG": "British Virgin Islands",
    "VI": "U.S. Virgin Islands",
}

# How strongly a row holds its prefix: a longer source key beats a shorter
# one's expansion, and every source entry beats a country row.
COUNTRY_RANK = 0


# A row's place is what nanp.csv shows; its name is the whole place that
# nanp-answers.csv shows.
Row = collections.namedtuple("Row", "prefix place code rank source name")


class Notes:
    """What the importer changed or decided, printed to stderr."""

    def __init__(self):
        self.transliterations = 0
        self.collisions = 0
        self.borrowed_codes = 0
        self.fallback_codes = 0

    def say(self, text):
        print(f"{PROGRAM}: {text}", file=sys.stderr)


def other_country_area_codes(leading_digits, notes):
    """{area code: ISO region} for the countries that share code 1 with the
    US.  Each lists its area codes as leading digits; the US and Canada list
    none (the geocoding data names all their geographic area codes).  An
    alternative longer than an area code (the Dominican Republic's "8001") is
    no area code of its own and does not match a three-digit area code here."""
    owners = {}
    for region in sorted(leading_digits):
        pattern = leading_digits[region]
        if pattern is None:
            continue
        for area_code in map(str, range(200, 1000)):
            if not re.fullmatch(pattern, area_code):
                continue
            if area_code in owners:
                notes.collisions += 1
                notes.say(f"collision on {area_code}: {owners[area_code]} "
                          f"and {region} both list it; {owners[area_code]} kept")
            else:
                owners[area_code] = region
    return owners


def region_name(region):
    if region not in REGION_NAMES:
        raise SourceError(f"no English name for region {region}; add one to REGION_NAMES")
    return REGION_NAMES[region]


def split_name(name):
    """("City", "ST") from "City, ST" or "Street, City, ST"; (name, None)
    for a name that stands alone."""
    parts = [part.strip() for part in name.split(",")]
    if len(parts) == 1:
        return name, None
    return parts[-2], parts[-1]


def is_allowed(char):
    try:
        byte = char.encode("cp437")
    except UnicodeEncodeError:
        return False
    return len(byte) == 1 and FIRST_BYTE <= byte[0] <= LAST_BYTE and byte[0] != DELETE_BYTE


def transliterate_char(char):
    """An allowed stand-in for a character that the code page lacks."""
    if char in TRANSLITERATIONS:
        return TRANSLITERATIONS[char]
    decomposed = unicodedata.normalize("NFKD", char)
    stand_in = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not stand_in or not all(is_allowed(c) for c in stand_in):
        raise SourceError(f"no stand-in for {char!r} (U+{ord(char):04X}); "
                          "add one to TRANSLITERATIONS")
    return stand_in


def transliterate(name):
    return "".join(c if is_allowed(c) else transliterate_char(c) for c in name)


def cut_place(text):
    """Blanks left at the end by the cut are dropped, as the lookup pads the
    place with blanks anyway."""
    return text[:PLACE_LENGTH].rstrip()


def fit_place(name, source, notes):
    """A place for the table: transliterated, then cut to 10 characters."""
    text = transliterate(name)
    if text != name:
        notes.transliterations += 1
        notes.say(f"transliterated {source}: {name!r} -> {text!r}")
    return cut_place(text)


def most_frequent(counter):
    """The commonest key of a Counter; ties go to the alphabetically first."""
    return min(counter.items(), key=lambda item: (-item[1], item[0]))[0]


def codes_by_area_code(entries):
    """{area code: Counter of the codes its "City, ST" entries carry}."""
    codes = collections.defaultdict(collections.Counter)
    for digits, name in entries.items():
        code = split_name(name)[1]
        if code is not None:
            codes[digits[:3]][code] += 1
    return codes


def codes_by_lone_name(entries, area_codes):
    """{lone name: Counter of the codes carried by the "City, ST" entries of
    the area codes where that name stands alone}: "Texas" stands alone in
    area codes whose cities are mostly ", TX"."""
    codes = collections.defaultdict(collections.Counter)
    seen = set()
    for digits, name in entries.items():
        if split_name(name)[1] is None and (name, digits[:3]) not in seen:
            seen.add((name, digits[:3]))
            codes[name].update(area_codes.get(digits[:3], {}))
    return codes


class CodeChooser:
    """The code for a name that stands alone in the source."""

    def __init__(self, entries, countries, notes):
        self.area_codes = codes_by_area_code(entries)
        self.lone_names = codes_by_lone_name(entries, self.area_codes)
        self.countries = countries
        self.notes = notes

    def code_for(self, area_code, name):
        if self.area_codes.get(area_code):
            return most_frequent(self.area_codes[area_code])
        if area_code in self.countries:
            return self.countries[area_code]
        # A US or Canadian area code with only lone names (mostly overlays,
        # such as 346 "Texas"): the same name elsewhere says which code.
        if self.lone_names.get(name):
            self.notes.borrowed_codes += 1
            return most_frequent(self.lone_names[name])
        if name in FALLBACK_CODES:
            self.notes.fallback_codes += 1
            self.notes.say(f"{area_code} {name!r}: code {FALLBACK_CODES[name]} "
                           "from the fallback table")
            return FALLBACK_CODES[name]
        raise SourceError(f"no code for {name!r} in area code {area_code}; "
                          "add one to FALLBACK_CODES")


def source_rows(entries, chooser, notes):
    """The rows that the source entries give, an area code's entry spread
    over its assigned exchanges.  Rank is the source key's length."""
    for digits in sorted(entries):
        name = entries[digits]
        place, code = split_name(name)
        if code is None:
            code = chooser.code_for(digits[:3], name)
        fitted = fit_place(place, digits, notes)
        prefixes = area_code_prefixes(digits) if len(digits) == 3 else [digits]
        for prefix in prefixes:
            yield Row(prefix, fitted, code, len(digits), digits, place)


def area_code_prefixes(area_code):
    return [area_code + d for d in ASSIGNED_EXCHANGE_DIGITS]


def country_rows(countries, notes):
    """Rows for each area code of another country of the plan, naming the
    country for its numbers without a closer entry.  Like any entry for a
    whole area code, they cover its assigned exchanges."""
    for area_code in sorted(countries):
        region = countries[area_code]
        name = region_name(region)
        place = fit_place(name, region, notes)
        for prefix in area_code_prefixes(area_code):
            yield Row(prefix, place, region, COUNTRY_RANK, region, name)


def merge(rows, notes):
    """One row per prefix: the higher rank wins; two rows of one rank on one
    prefix are a collision, reported and won by the smaller source key."""
    chosen = {}
    for row in rows:
        held = chosen.get(row.prefix)
        if held is None or row.rank > held.rank:
            chosen[row.prefix] = row
        elif row.rank == held.rank:
            winner, loser = sorted([held, row], key=lambda r: r.source)
            notes.collisions += 1
            notes.say(f"collision on {row.prefix}: {winner.source} "
                      f"({winner.place}, {winner.code}) beats {loser.source} "
                      f"({loser.place}, {loser.code})")
            chosen[row.prefix] = winner
    return [chosen[prefix] for prefix in sorted(chosen)]


def check_table(rows):
    """Refuses a table that tel-geo-build would reject."""
    prefixes = set()
    for row in rows:
        problem = None
        if not re.fullmatch(r"[0-9]{3,6}", row.prefix):
            problem = "prefix is not 3 to 6 digits"
        elif row.prefix in prefixes:
            problem = "duplicate prefix"
        elif len(row.place) > PLACE_LENGTH:
            problem = "place too long"
        elif not all(is_allowed(c) for c in row.place + row.code):
            problem = "character outside code page 437 bytes 32 to 240"
        elif not CODE_PATTERN.fullmatch(row.code):
            problem = "code is not two capital letters"
        if problem:
            raise SourceError(f"bad row {row}: {problem}")
        prefixes.add(row.prefix)


def write_csv(rows, out):
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["prefix", "place", "code"])
    for row in rows:
        writer.writerow([row.prefix, row.place, row.code])


def build_table(entries, leading_digits, notes):
    """nanp.csv's rows and {area code: region} of the other countries."""
    countries = other_country_area_codes(leading_digits, notes)
    chooser = CodeChooser(entries, countries, notes)
    rows = list(country_rows(countries, notes))
    rows += source_rows(entries, chooser, notes)
    return merge(rows, notes), countries
