"""The three source files, read, and refused where they are not the ones the
importer was written for:

- read_bson_strings(data, path): {key: value} of a BSON document of strings;
- load_entries(path): the entries of the geocoding data (resources/geocodes/
  en/1.bson), {area code and up to three exchange digits: English name};
- load_regions(path): {region: its array of fields} for the regions of
  country code 1 in libphonenumber-js metadata of format 4, in its order;
  leading_digits_of(path, region, fields) reads one region's leading digits,
  load_region_leading_digits(path) every region's;
- load_zones(path): {national prefix: time zone names joined by one blank}
  from resources/timezones.bson;
- SourceError: what they raise for a source they do not know;
- COUNTRY_CODE; ZONE_NAME_PATTERN and ZONE_SEPARATOR, a time zone name and
  what joins several, as the answers write them too.
"""

import json
import re
import struct

COUNTRY_CODE = "1"

# A key of the geocoding data is national: an area code, which never begins
# with 0 or 1, and up to three exchange digits.
SOURCE_KEY_PATTERN = re.compile(r"[2-9][0-9]{2,5}")

# libphonenumber-js metadata of format 4 stores a region as an array; these
# are the positions read here.
METADATA_FORMAT = 4
CALLING_CODE_FIELD = 0
LEADING_DIGITS_FIELD = 10

BSON_STRING = 0x02
BSON_INT32 = struct.Struct("<i")

# A key of the time zone data carries the country code: the root "1", which
# lists every zone of the plan and so says nothing of a number, or "1" and an
# area code with up to three exchange digits.
ZONE_KEY_PATTERN = re.compile(r"1(?:[2-9][0-9]{2,5})?")
ZONE_NAME_PATTERN = re.compile(r"[A-Za-z][A-Za-z0-9_+-]*(?:/[A-Za-z0-9_+-]+)*")
SOURCE_ZONE_SEPARATOR = "&"
ZONE_SEPARATOR = " "


class SourceError(Exception):
    """An input that is not what the importer was written for."""


def read_bson_strings(data, path):
    """{key: value} of a BSON document whose elements are all strings.  Any
    other element type, a length that does not fit, a key twice or bytes
    after the document are refused: the source is then not the one the
    importer knows."""

    def fail(offset, what):
        raise SourceError(f"{path}: byte {offset}: {what}")

    def int32_at(offset):
        if offset + BSON_INT32.size > len(data):
            fail(offset, "truncated length")
        return BSON_INT32.unpack_from(data, offset)[0]

    def utf8(raw, offset):
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError as error:
            fail(offset, f"not UTF-8 ({error.reason})")

    document_length = int32_at(0)
    if document_length != len(data):
        fail(0, f"document length {document_length}, file length {len(data)}")
    if data[-1] != 0:
        fail(len(data) - 1, "document does not end with a NUL byte")
    strings = {}
    offset = BSON_INT32.size
    end = len(data) - 1
    while offset < end:
        element_type = data[offset]
        if element_type != BSON_STRING:
            fail(offset, f"element of type 0x{element_type:02x}, only strings (0x02) expected")
        key_end = data.find(b"\0", offset + 1, end)
        if key_end < 0:
            fail(offset + 1, "key without its NUL byte")
        key = utf8(data[offset + 1:key_end], offset + 1)
        length_offset = key_end + 1
        length = int32_at(length_offset)
        value_offset = length_offset + BSON_INT32.size
        if length < 1 or value_offset + length > end:
            fail(length_offset, f"string length {length} does not fit the document")
        if data[value_offset + length - 1] != 0:
            fail(value_offset + length - 1, "string without its NUL byte")
        raw = data[value_offset:value_offset + length - 1]
        if b"\0" in raw:
            fail(value_offset, "NUL byte inside a string")
        if key in strings:
            fail(offset + 1, f"key {key!r} twice")
        strings[key] = utf8(raw, value_offset)
        offset = value_offset + length
    return strings


def load_entries(path):
    """The source entries: {area code + exchange digits: English name}."""
    with open(path, "rb") as source:
        strings = read_bson_strings(source.read(), path)
    if not strings:
        raise SourceError(f"{path}: no entries")
    for key, name in strings.items():
        if not SOURCE_KEY_PATTERN.fullmatch(key):
            raise SourceError(f"{path}: key {key!r} is not an area code and up to "
                              "three exchange digits")
        if not name.strip():
            raise SourceError(f"{path}: key {key} has an empty name")
    return strings


def load_regions(path):
    """{region: its array of fields} for the regions of country code 1 in
    libphonenumber-js metadata, in the metadata's order."""
    with open(path, encoding="utf-8") as source:
        try:
            metadata = json.load(source)
        except json.JSONDecodeError as error:
            raise SourceError(f"{path}: not JSON ({error})") from None
    if not isinstance(metadata, dict) or metadata.get("version") != METADATA_FORMAT:
        raise SourceError(f"{path}: not libphonenumber-js metadata of format {METADATA_FORMAT}")
    regions = metadata.get("country_calling_codes", {}).get(COUNTRY_CODE)
    if not regions:
        raise SourceError(f"{path}: no regions for country code {COUNTRY_CODE}")
    fields_of = {}
    for region in regions:
        fields = metadata.get("countries", {}).get(region)
        if not isinstance(fields, list) or len(fields) <= LEADING_DIGITS_FIELD:
            raise SourceError(f"{path}: region {region} has no metadata")
        if fields[CALLING_CODE_FIELD] != COUNTRY_CODE:
            raise SourceError(f"{path}: region {region} has calling code "
                              f"{fields[CALLING_CODE_FIELD]!r}, not {COUNTRY_CODE}")
        fields_of[region] = fields
    return fields_of


def leading_digits_of(path, region, fields):
    pattern = fields[LEADING_DIGITS_FIELD]
    if pattern in (0, None, ""):
        return None
    if isinstance(pattern, str) and re.fullmatch(r"[0-9|\[\]\-()?:]+", pattern):
        return pattern
    raise SourceError(f"{path}: region {region}: leading digits {pattern!r} "
                      "are not a digit pattern")


def load_region_leading_digits(path):
    """{region: leading digits pattern or None} for the regions of country
    code 1 in libphonenumber-js metadata."""
    return {region: leading_digits_of(path, region, fields)
            for region, fields in load_regions(path).items()}


def load_zones(path):
    """{national prefix: its zones joined by one blank, in source order} of
    country code 1; the other country codes' keys are passed over."""
    with open(path, "rb") as source:
        strings = read_bson_strings(source.read(), path)
    zones = {}
    for key, value in strings.items():
        if not key.startswith(COUNTRY_CODE):
            continue
        if not ZONE_KEY_PATTERN.fullmatch(key):
            raise SourceError(f"{path}: key {key!r} is not country code {COUNTRY_CODE} "
                              "and an area code with up to three exchange digits")
        names = value.split(SOURCE_ZONE_SEPARATOR)
        if not all(ZONE_NAME_PATTERN.fullmatch(name) for name in names) \
                or len(set(names)) != len(names):
            raise SourceError(f"{path}: key {key}: {value!r} is not distinct time zone "
                              f"names joined by {SOURCE_ZONE_SEPARATOR!r}")
        if key != COUNTRY_CODE:
            zones[key[len(COUNTRY_CODE):]] = ZONE_SEPARATOR.join(names)
    if not zones:
        raise SourceError(f"{path}: no time zones of country code {COUNTRY_CODE}")
    return zones
