#!/usr/bin/env python3
"""The importer of data/nanp.csv and data/nanp-answers.csv, run as a program
on the hand-made fixture in tests/data/importer/ and on damaged copies of it,
in temporary directories, and its pattern automata and checks on their own.

The fixture's 1.bson holds the entries of FIXTURE_ENTRIES, in that order, each
one BSON string element, and timezones.bson those of ZONE_ENTRIES;
metadata.json gives the regions of code 1 in libphonenumber-js's format 4
(BS 242, DO "8001|8[024]9", JM "658|876", the US and Canada none) with a few
number types each, and one region of code 44 that the importer must ignore:

- US: fixed line (mobile the same) 201 215 346 713 734 808, toll-free 800
  888, premium-rate 900, personal 500 533;
- CA: fixed line 257 418, mobile 418[2-4] 450, toll-free as the US, VoIP
  600, and a UAN 310 of seven digits only;
- BS: fixed line 242, mobile 2423, toll-free 242300 and as the US;
- DO: fixed line (mobile the same) 8[024]9, toll-free 80014 and as the US;
- JM: fixed line 8766060 and 876957 only, mobile 658, toll-free as the US.

expected.csv, expected.notes and expected-answers.csv were written by hand
from the mapping in data/README.md.

Standard library only, no network:  python3 tests/data/import_test.py
"""

import csv
import json
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMPORTER = ROOT / "data" / "import_nanp.py"
FIXTURE = ROOT / "tests" / "data" / "importer"
GEOCODES = FIXTURE / "1.bson"
METADATA = FIXTURE / "metadata.json"
TIMEZONES = FIXTURE / "timezones.bson"
EXPECTED_ANSWERS = FIXTURE / "expected-answers.csv"

# Importing the importer must leave no __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(IMPORTER.parent))
from nanp_import.answers import build_answers, check_answers  # noqa: E402
from nanp_import.kinds import NumberKinds  # noqa: E402
from nanp_import.patterns import DigitPattern  # noqa: E402
from nanp_import.sources import (  # noqa: E402
    SourceError, load_entries, load_region_leading_digits, load_zones, read_bson_strings)
from nanp_import.table import Notes, build_table  # noqa: E402

FIXTURE_ENTRIES = [
    ("201", "New Jersey"),                    # lone; its area code's cities tie NJ-NY: NJ
    ("201200", "Hackensack, NJ"),
    ("201201", "Nyack, NY"),
    ("202", "Washington D.C."),               # no cities anywhere: the fallback table
    ("215201", "Cherry Street, Philadelphia, PA"),  # City between the last two commas
    ("242302", "New Providence"),             # lone in another country's area code
    ("257", "British Colombia"),              # the fallback table, the source's spelling
    ("346", "Texas"),                         # lone, coded from "Texas" in 713
    ("418269", "Gaspé, QC"),                  # é is in code page 437
    ("418484", "Saint-Éphrem-de-Beauce, QC"),
    ("450587", "Contrecœur, QC"),             # œ is not: oe, then the cut
    ("7132", "Texas"),                        # a longer key beats 713's expansion
    ("713", "Houston, TX"),
    ("734", "Michigan"),
    ("734200", "Ann Arbor Township, MI"),     # the cut leaves a blank, dropped
    ("808248", "Hāna, HI"),                   # ā: NFKD without its mark
    ("876957", "Negril"),                     # beats the country row of 876
]

ZONE_ENTRIES = [
    ("1", "America/Chicago&America/Detroit&America/Halifax&America/Jamaica&America/Nassau&"
          "America/New_York&America/Santo_Domingo&America/Toronto&Pacific/Honolulu"),
    ("1201", "America/New_York"),
    ("1201201", "America/New_York"),              # an exchange's own: the same zone, but sure
    ("1202", "America/New_York"),
    ("1215", "America/New_York"),
    ("1242", "America/Nassau"),
    ("1346", "America/Chicago"),
    ("1346200", "America/Chicago"),               # a key with no place row of its own
    ("1418", "America/Toronto&America/Halifax"),  # two zones, not in alphabetical order
    ("14182", "America/Toronto"),                 # a longer key beats 1418
    ("1450", "America/Toronto"),
    ("1658", "America/Jamaica"),
    ("1713", "America/Chicago"),
    ("1734", "America/Detroit"),
    ("1800", "America/New_York"),                 # toll-free has no place, so no zone
    ("1808", "Pacific/Honolulu"),
    ("1809", "America/Santo_Domingo"),
    ("1829", "America/Santo_Domingo"),
    ("1849", "America/Santo_Domingo"),
    ("1876", "America/Jamaica"),
    ("44", "Europe/London"),                      # another country code
]                                                 # 257 has none: the root does not count

ANSWERS_NOTE = ("import_nanp.py: answers: 86 rows; 9605 keys with a place, 4004 of them "
                "with a name longer than 10 characters, 800 without a time zone; keys that "
                "need the seventh digit: 1 (876606)\n")


def bson_document(elements):
    """A BSON document of string elements, laid out byte by byte."""
    body = b""
    for key, value in elements:
        raw = value.encode("utf-8") if isinstance(value, str) else value
        body += b"\x02" + key.encode("utf-8") + b"\0" + struct.pack("<i", len(raw) + 1) + raw + b"\0"
    return struct.pack("<i", len(body) + 5) + body + b"\0"


def region(calling_code, leading_digits):
    return [calling_code, "011", "[2-9]\\d{9}", [10], 0, "1", 0, 0, 0, 0, leading_digits]


def fixture_metadata():
    return json.loads(METADATA.read_text(encoding="utf-8"))


def read_answers(path):
    with open(path, encoding="utf-8", newline="") as table:
        return {row["prefix"]: tuple(row.values())[1:] for row in csv.DictReader(table)}


def answer_for(answers, digits):
    """What a reader of the table answers: the longest row that begins the
    digits, nothing where none does."""
    for length in range(len(digits), 2, -1):
        if digits[:length] in answers:
            return answers[digits[:length]]
    return ("", "", "", "", "", "")


class QuietNotes(Notes):

    def say(self, text):
        pass


class ImporterRun(unittest.TestCase):
    """Runs the importer in a temporary directory of its own."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="import_test.")
        self.addCleanup(self.directory.cleanup)
        self.path = pathlib.Path(self.directory.name)
        self.output = self.path / "nanp.csv"
        self.answers = self.path / "nanp-answers.csv"

    def write(self, name, content):
        path = self.path / name
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(json.dumps(content), encoding="utf-8")
        return path

    def run_importer(self, geocodes=GEOCODES, metadata=METADATA, to_file=True, timezones=None):
        command = [sys.executable, str(IMPORTER), "--geocodes", str(geocodes),
                   "--metadata", str(metadata)]
        if to_file:
            command += ["-o", str(self.output)]
        if timezones:
            command += ["--timezones", str(timezones), "--answers", str(self.answers)]
        return subprocess.run(command, capture_output=True, cwd=self.path)

    def assert_refused(self, result, message):
        """Status 1, one line naming the program and the problem, no table."""
        error = result.stderr.decode("utf-8")
        self.assertEqual(result.returncode, 1, error)
        self.assertTrue(error.startswith("import_nanp.py: "), error)
        self.assertIn(message, error)
        self.assertEqual(result.stdout, b"")
        self.assertFalse(self.output.exists(), "a refused run wrote a table")
        self.assertFalse(self.answers.exists(), "a refused run wrote the answers")


class FixtureTable(ImporterRun):

    def test_gives_the_hand_made_table_and_notes(self):
        result = self.run_importer()
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
        self.assertEqual(self.output.read_bytes(), (FIXTURE / "expected.csv").read_bytes())
        self.assertEqual(result.stderr.decode("utf-8"),
                         (FIXTURE / "expected.notes").read_text(encoding="utf-8"))

    def test_standard_output_gets_the_same_bytes(self):
        result = self.run_importer(to_file=False)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
        self.assertEqual(result.stdout, (FIXTURE / "expected.csv").read_bytes())

    def test_reads_every_entry_of_the_fixture(self):
        data = GEOCODES.read_bytes()
        self.assertEqual(data, bson_document(FIXTURE_ENTRIES), "the fixture is not the one listed")
        self.assertEqual(read_bson_strings(data, "1.bson"), dict(FIXTURE_ENTRIES))

    def test_two_regions_listing_one_area_code_are_a_reported_collision(self):
        metadata = fixture_metadata()
        metadata["country_calling_codes"]["1"] += ["AG", "AI"]
        metadata["countries"]["AG"] = region("1", "268")
        metadata["countries"]["AI"] = region("1", "264|268")
        result = self.run_importer(metadata=self.write("metadata.json", metadata))
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
        self.assertIn("import_nanp.py: collision on 268: AG and AI both list it; AG kept\n",
                      result.stderr.decode("utf-8"))
        rows = self.output.read_text(encoding="utf-8").splitlines()
        self.assertEqual([row for row in rows if row.startswith("26")],
                         [f"264{d},Anguilla,AI" for d in "23456789"]
                         + [f"268{d},Antigua an,AG" for d in "23456789"])


class DamagedGeocodes(ImporterRun):

    def test_every_cut_of_the_file_is_refused(self):
        data = GEOCODES.read_bytes()
        for length in range(len(data)):
            with self.subTest(length=length):
                with self.assertRaises(SourceError):
                    read_bson_strings(data[:length], "1.bson")
        result = self.run_importer(geocodes=self.write("1.bson", data[:len(data) // 2]))
        self.assert_refused(result, "1.bson: byte 0: document length 433, file length 216")

    def test_damage_is_refused_with_its_reason(self):
        good = bson_document([("201", "New Jersey"), ("202", "Washington D.C.")])
        first_length = 4 + 1 + len(b"201\0")
        cases = [
            ("another element type", good[:4] + b"\x10" + good[5:],
             "byte 4: element of type 0x10"),
            ("bytes after the document", good + b"\0", "document length 50, file length 51"),
            ("no NUL at the end", good[:-1] + b"\1", "document does not end with a NUL byte"),
            ("string longer than the document",
             good[:first_length] + struct.pack("<i", 99) + good[first_length + 4:],
             f"byte {first_length}: string length 99 does not fit"),
            ("string of length 0",
             good[:first_length] + struct.pack("<i", 0) + good[first_length + 4:],
             f"byte {first_length}: string length 0 does not fit"),
            ("string without its NUL", good.replace(b"Jersey\0", b"Jersey!"),
             "string without its NUL byte"),
            ("NUL inside a string", bson_document([("201", "New\0Jersey")]),
             "NUL byte inside a string"),
            ("value not UTF-8", bson_document([("201", b"New \xff")]), "not UTF-8"),
            ("key twice", bson_document([("201", "A"), ("201", "B")]), "key '201' twice"),
            ("key with the country code", bson_document([("1201", "New Jersey")]),
             "key '1201' is not an area code"),
            ("key of seven digits", bson_document([("2012001", "Hackensack, NJ")]),
             "key '2012001' is not an area code"),
            ("key of two digits", bson_document([("20", "New Jersey")]),
             "key '20' is not an area code"),
            ("empty name", bson_document([("201", " ")]), "key 201 has an empty name"),
            ("no entries", bson_document([]), "no entries"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                self.assert_refused(self.run_importer(geocodes=self.write("1.bson", data)),
                                    message)

    def test_names_the_mapping_cannot_place_are_refused(self):
        cases = [
            ("lone name with no code anywhere", [("999", "Atlantis")],
             "no code for 'Atlantis' in area code 999; add one to FALLBACK_CODES"),
            ("character without a stand-in", [("212", "東京, NY")],
             "no stand-in for '東' (U+6771); add one to TRANSLITERATIONS"),
            ("code that is no code", [("212", "New York, N.Y.")], "code is not two capital letters"),
        ]
        for name, entries, message in cases:
            with self.subTest(name):
                result = self.run_importer(geocodes=self.write("1.bson", bson_document(entries)))
                self.assert_refused(result, message)


class DamagedMetadata(ImporterRun):

    def test_damage_is_refused_with_its_reason(self):
        def changed(change):
            metadata = fixture_metadata()
            change(metadata)
            return metadata

        cases = [
            ("another format", changed(lambda m: m.update(version=3)), "format 4"),
            ("no regions of code 1", changed(lambda m: m["country_calling_codes"].pop("1")),
             "no regions for country code 1"),
            ("a listed region missing", changed(lambda m: m["countries"].pop("JM")),
             "region JM has no metadata"),
            ("a region of another code",
             changed(lambda m: m["country_calling_codes"]["1"].append("GB")),
             "region GB has calling code '44', not 1"),
            ("leading digits that are no pattern",
             changed(lambda m: m["countries"]["BS"].__setitem__(10, 242)),
             "region BS: leading digits 242 are not a digit pattern"),
            ("a region without a name",
             changed(lambda m: (m["country_calling_codes"]["1"].append("XA"),
                                m["countries"].__setitem__("XA", region("1", "999")))),
             "no English name for region XA; add one to REGION_NAMES"),
        ]
        for name, metadata, message in cases:
            with self.subTest(name):
                self.assert_refused(self.run_importer(metadata=self.write("m.json", metadata)),
                                    message)
        self.assert_refused(self.run_importer(metadata=self.write("m.json", b"{")), "not JSON")


class FixtureAnswers(ImporterRun):

    def test_gives_the_hand_made_answers_and_the_same_place_table(self):
        result = self.run_importer(timezones=TIMEZONES)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8"))
        self.assertEqual(self.output.read_bytes(), (FIXTURE / "expected.csv").read_bytes())
        self.assertEqual(self.answers.read_bytes(), EXPECTED_ANSWERS.read_bytes())
        self.assertEqual(result.stderr.decode("utf-8"),
                         (FIXTURE / "expected.notes").read_text(encoding="utf-8") + ANSWERS_NOTE)

    def test_reads_the_zones_of_code_1_without_the_root(self):
        data = TIMEZONES.read_bytes()
        self.assertEqual(data, bson_document(ZONE_ENTRIES), "the fixture is not the one listed")
        zones = load_zones(TIMEZONES)
        self.assertEqual(len(zones), len(ZONE_ENTRIES) - 2)
        self.assertEqual(zones["418"], "America/Toronto America/Halifax")
        self.assertNotIn("", zones)
        self.assertNotIn("4", zones)

    def test_a_reader_of_the_answers_finds_each_number_answered(self):
        answers = read_answers(EXPECTED_ANSWERS)
        us_fixed = "fixed-line-or-mobile"
        area, exchange = "area-code", "exchange"
        nothing = ("", "", "", "", "", "")
        cases = [
            # Whole places: the same entries as nanp.csv's, neither cut nor transliterated.
            ("734200", ("Ann Arbor Township", "MI", "US", "America/Detroit", area, us_fixed)),
            ("808248", ("Hāna", "HI", "US", "Pacific/Honolulu", area, us_fixed)),
            ("450587", ("Contrecœur", "QC", "CA", "America/Toronto", area, "mobile")),
            ("215201", ("Philadelphia", "PA", "US", "America/New_York", area, us_fixed)),
            ("346201", ("Texas", "TX", "US", "America/Chicago", area, us_fixed)),
            ("201200", ("Hackensack", "NJ", "US", "America/New_York", area, us_fixed)),
            ("809200", ("Dominican Republic", "DO", "DO", "America/Santo_Domingo", area, us_fixed)),
            ("242302", ("New Providence", "BS", "BS", "America/Nassau", area, us_fixed)),
            # Zones: the longest key wins, several keep the source's order, the
            # root "1" is no key's zones, a number without a place has none.
            # Their source is the exchange where a key of six digits gives
            # them, whether or not the key has a place of its own, else the
            # area code, even for a longer key of fewer than six (14182).
            ("201201", ("Nyack", "NY", "US", "America/New_York", exchange, us_fixed)),
            ("346200", ("Texas", "TX", "US", "America/Chicago", exchange, us_fixed)),
            ("418269", ("Gaspé", "QC", "CA", "America/Toronto", area, us_fixed)),
            ("418484", ("Saint-Éphrem-de-Beauce", "QC", "CA",
                        "America/Toronto America/Halifax", area, us_fixed)),
            ("257200", ("British Colombia", "BC", "CA", "", "", "fixed-line")),
            ("800200", ("", "", "", "", "", "toll-free")),
            # Kinds come from the patterns, placed or not.
            ("202200", ("Washington D.C.", "DC", "US", "America/New_York", area, "")),
            ("242300", ("Bahamas", "BS", "BS", "America/Nassau", area, "toll-free")),
            ("242200", ("Bahamas", "BS", "BS", "America/Nassau", area, "fixed-line")),
            ("215200", ("", "", "", "", "", us_fixed)),
            ("418500", ("", "", "", "", "", "fixed-line")),
            ("500200", ("", "", "", "", "", "personal")),
            ("900200", ("", "", "", "", "", "premium-rate")),
            ("201100", nothing),
            ("310200", nothing),                  # CA's UAN is of seven digits only
            ("600200", ("", "", "", "", "", "voip")),  # the US gives no type, Canada does
            ("800140", ("", "", "", "", "", "toll-free")),  # DO's leading digits 8001, before the US
            ("800100", nothing),
            ("999200", nothing),
            # Six digits do not decide 876606; seven do.
            ("876606", ("Jamaica", "JM", "JM", "America/Jamaica", area, "")),
            ("8766060", ("Jamaica", "JM", "JM", "America/Jamaica", area, "fixed-line")),
            ("8766061", ("Jamaica", "JM", "JM", "America/Jamaica", area, "")),
            ("876957", ("Negril", "JM", "JM", "America/Jamaica", area, "fixed-line")),
        ]
        for digits, expected in cases:
            with self.subTest(digits):
                self.assertEqual(answer_for(answers, digits), expected)

    def test_time_zones_and_answers_go_together(self):
        for option in ("--timezones", "--answers"):
            with self.subTest(option):
                result = subprocess.run(
                    [sys.executable, str(IMPORTER), "--geocodes", str(GEOCODES),
                     "--metadata", str(METADATA), "-o", str(self.output), option,
                     str(self.path / "x")], capture_output=True)
                self.assertEqual(result.returncode, 2)
                self.assertIn(b"--timezones and --answers go together", result.stderr)
                self.assertFalse(self.output.exists())


class DamagedAnswerSources(ImporterRun):

    def test_damaged_time_zones_are_refused_with_their_reason(self):
        cases = [
            ("a key of two digits", [("12", "America/New_York")],
             "key '12' is not country code 1 and an area code"),
            ("a key of eight digits", [("1201200", "America/New_York"),
                                       ("12012001", "America/New_York")],
             "key '12012001' is not country code 1"),
            ("a name with a blank", [("1201", "America/New York")],
             "1201: 'America/New York' is not distinct time zone names"),
            ("a zone twice", [("1201", "America/New_York&America/New_York")],
             "is not distinct time zone names"),
            ("an empty name between two", [("1201", "America/New_York&&America/Chicago")],
             "is not distinct time zone names"),
            ("no key of code 1 but the root", [("1", "America/New_York"), ("44", "Europe/London")],
             "no time zones of country code 1"),
        ]
        for name, entries, message in cases:
            with self.subTest(name):
                with self.assertRaises(SourceError) as refusal:
                    load_zones(self.write("timezones.bson", bson_document(entries)))
                self.assertIn(message, str(refusal.exception))
        result = self.run_importer(timezones=self.write("timezones.bson", b"\0"))
        self.assert_refused(result, "timezones.bson: byte 0: truncated length")

    def test_metadata_the_kinds_cannot_come_from_is_refused(self):
        def changed(change):
            metadata = fixture_metadata()
            change(metadata)
            return metadata

        def set_type(region, slot, entry):
            return changed(lambda m: m["countries"][region][11].__setitem__(slot, entry))

        cases = [
            ("a pattern the automaton does not read", set_type("JM", 0, ["876(?=9)\\d{7}"]),
             "m.json: region JM fixed-line: pattern '876(?=9)\\\\d{7}': a group other than"),
            ("a key that seven digits do not decide", set_type("JM", 0, ["87660600\\d{2}"]),
             "numbers beginning with 8766060 are of several kinds (none, fixed-line)"),
            ("a region without types", changed(lambda m: m["countries"]["BS"].pop(11)),
             "region BS has no number types (field 11)"),
            ("an empty pattern other than mobile", set_type("US", 2, [""]),
             "region US toll-free: an empty pattern stands only for a mobile pattern"),
            ("an empty mobile pattern without a fixed-line one",
             changed(lambda m: m["countries"]["DO"][11].__setitem__(0, 0)),
             "region DO mobile: an empty pattern stands only for"),
            ("a type that is no [pattern, lengths]", set_type("CA", 8, "600[2-9]\\d{6}"),
             "region CA voip: '600[2-9]\\\\d{6}' is not [pattern]"),
            ("possible lengths that are none", set_type("CA", 8, ["600[2-9]\\d{6}", 10]),
             "region CA voip: possible lengths 10 are not a list"),
            ("more slots than types", changed(lambda m: m["countries"]["CA"][11].extend([0, 0])),
             "region CA: 11 type slots, only 10 known"),
        ]
        for name, metadata, message in cases:
            with self.subTest(name):
                self.assert_refused(self.run_importer(metadata=self.write("m.json", metadata),
                                                      timezones=TIMEZONES), message)


def pattern_cases():
    """Patterns in the metadata's style and the syntax around it, against
    numbers some of which each pattern matches."""
    patterns = [
        r"(?:274[27]|(?:472|983)[2-47-9])\d{6}",
        r"52(?:3(?:[2-46-9][02-9]\d|5(?:[02-46-9]\d|5[0-46-9]))|4(?:5(?:[034]\d|2[024-9])))\d{4}"
        r"|52[34][2-9]1[02-9]\d{4}",
        r"8766060\d{3}|876(?:52[35]|6(?:0[1-3579]|1[0235-9]))\d{4}",
        r"(?:1)*2+3?\d{1,3}",
        r"(?:|5)\d{2,3}",
        r"\d{2,}",
        r"(1|12)(2|)",
        r"[\d5]{3}",
        r"(?:(?:1|2)?3){2}",
        r"(?:12|1)(?:23|3)",
        r"1*2*3",
    ]
    numbers = ["2742123456", "2743123456", "4722000000", "9835999999", "9836999999",
               "5235212345", "5235512345", "5235522345", "5245212345", "5234212345",
               "5232212345", "8766060123", "8765231234", "8766011234", "8766041234",
               "", "1", "12", "122", "123", "1122", "223", "2223", "22233", "222333",
               "5", "55", "555", "5555", "55555", "3", "33", "313", "1323", "2313", "12323",
               "1213", "2123", "11223"]
    return [(pattern, number) for pattern in patterns for number in numbers]


class DigitPatterns(unittest.TestCase):

    def test_match_whole_numbers_as_the_regular_expressions_do(self):
        matched = 0
        for pattern, number in pattern_cases():
            with self.subTest(pattern=pattern, number=number):
                expected = re.fullmatch(pattern, number) is not None
                self.assertEqual(DigitPattern(pattern, "t").fullmatch(number), expected)
                matched += expected
        self.assertGreater(matched, 40, "too few cases that match to tell anything")

    def test_syntax_they_do_not_read_is_refused(self):
        cases = [
            ("(?=8)\\d{10}", "a group other than (...) and (?:...) is not supported"),
            ("8.\\d{8}", "'.' is not supported at character 2"),
            ("\\w{10}", "is not supported at character 1"),
            ("^\\d{10}$", "'^' is not supported"),
            ("\\d{10}|a", "'a' is not supported"),
            ("[^5]\\d{9}", "a negated class is not supported"),
            ("[2-]", "a range from '2' that is not to a digit"),
            ("[9-2]", "a range from '9' that is not to a digit of 9 or more"),
            ("[5", "a class without its ']'"),
            ("[]", "an empty class"),
            ("\\d{9}?", "a quantifier after a quantifier is not supported"),
            ("\\d{,9}", "'{' that begins no {n}, {n,} or {n,m}"),
            ("\\d{9,8}", "{9,8} has its bounds the wrong way round"),
            ("(\\d{10}", "'(' without its ')'"),
            ("\\d{10})", "')' without its '('"),
            ("?5", "'?' is not supported"),
        ]
        for pattern, message in cases:
            with self.subTest(pattern):
                with self.assertRaises(SourceError) as refusal:
                    DigitPattern(pattern, "m.json: region US")
                self.assertIn(message, str(refusal.exception))
                self.assertTrue(str(refusal.exception).startswith(
                    f"m.json: region US: pattern {pattern!r}: "))


def metadata_of(regions):
    """Metadata of format 4 with the regions of code 1 given as
    (region, leading digits, national number pattern, types), in order."""
    return {"version": 4,
            "country_calling_codes": {"1": [region for region, *_ in regions]},
            "countries": {region: ["1", "011", general, [10], 0, "1", 0, 0, 0, 0, leading, types]
                          for region, leading, general, types in regions},
            "nonGeographic": {}}


class Kinds(ImporterRun):

    def kinds_of(self, regions):
        return NumberKinds(self.write("m.json", metadata_of(regions)))

    def test_each_type_slot_and_which_type_wins(self):
        kinds = self.kinds_of([("US", 0, "[2-8]\\d{9}", [
            ["[23]\\d{9}"],                 # fixed line
            ["[34]\\d{9}"],                 # mobile
            ["5[0-4]\\d{8}|9\\d{9}"],       # toll-free
            ["5[3-9]\\d{8}"],               # premium rate
            ["60\\d{8}"],                   # personal number
            ["6[01]\\d{8}"],                # voicemail
            ["6[27]\\d{8}"],                # UAN
            ["6[37]\\d{8}"],                # pager
            ["6[46]\\d{8}"],                # VoIP
            ["6[56]\\d{8}"],                # shared cost
        ])])
        cases = [
            ("2", "fixed-line"), ("3", "fixed-line-or-mobile"), ("4", "mobile"),
            ("50", "toll-free"), ("53", "premium-rate"), ("58", "premium-rate"),
            ("60", "personal"), ("61", "voicemail"), ("62", "uan"), ("63", "pager"),
            ("64", "voip"), ("65", "shared-cost"), ("66", "shared-cost"), ("67", "pager"),
            ("7", ""),
            ("9", ""),        # toll-free, but not a number of the region
        ]
        for start, kind in cases:
            with self.subTest(start):
                self.assertEqual(kinds.kind_of(start.ljust(10, "2")), kind)

    def test_leading_digits_choose_the_region_before_the_others_types(self):
        kinds = self.kinds_of([
            ("US", 0, "[2-8]\\d{9}", [["2\\d{9}"], [""]]),
            ("CA", 0, "[2-9]\\d{9}", [0, 0, ["8\\d{9}"], 0, 0, 0, ["7\\d{9}", [7]]]),
            ("JM", "2[01]|9", "(?:2|9)\\d{9}", [["21\\d{8}"]]),
        ])
        cases = [
            ("2012345678", ""),                       # JM's, though the US would type it
            ("2112345678", "fixed-line"),             # JM's own
            ("2212345678", "fixed-line-or-mobile"),   # the US, the mobile pattern the same
            ("8123456789", "toll-free"),              # the US gives none, then Canada
            ("7123456789", ""),                       # a UAN of seven digits only
        ]
        for number, kind in cases:
            with self.subTest(number):
                self.assertEqual(kinds.kind_of(number), kind)


class AnswersChecked(unittest.TestCase):
    """The check before writing catches answers that disagree with what was
    worked out or with nanp.csv."""

    @classmethod
    def setUpClass(cls):
        cls.table, countries = build_table(
            load_entries(GEOCODES), load_region_leading_digits(METADATA), QuietNotes())
        cls.facts, cls.rows = build_answers(
            cls.table, countries, load_zones(TIMEZONES), NumberKinds(METADATA))

    def test_the_fixture_passes(self):
        check_answers(self.rows, self.facts, self.table)

    def test_disagreement_is_refused(self):
        def row_of(prefix):
            return next(i for i, row in enumerate(self.rows) if row[0] == prefix)

        def answers_with(prefix, **fields):
            rows = list(self.rows)
            index = row_of(prefix)
            rows[index] = (prefix, rows[index][1]._replace(**fields))
            return rows

        def answers_without(prefix):
            return [row for row in self.rows if row[0] != prefix]

        def table_with(prefix, **fields):
            return [row._replace(**fields) if row.prefix == prefix else row for row in self.table]

        hackensack = next(row for row in self.table if row.prefix == "201200")
        rows, table = self.rows, self.table
        cases = [
            ("a row lost", answers_without("80014"), table,
             "gives 800140 Answer(place='', code='', country='', time_zone='', zone_source='', "
             "kind='')"),
            ("a seven-digit row lost", answers_without("8766060"), table,
             "gives 876606"),
            ("another kind", answers_with("900", kind="toll-free"), table, "gives 900200"),
            ("rows out of order", rows[1:2] + rows[:1] + rows[2:], table,
             "bad answer row 201 "),
            ("a seven-digit row alone", answers_without("876606"), table,
             "seven-digit row without the row of its key"),
            ("a kind unknown", answers_with("900", kind="premium"), table, "unknown kind"),
            ("a zone without a place", answers_with("800", time_zone="America/New_York"),
             table, "time zone without a place"),
            ("a zone without its source", answers_with("201", zone_source=""), table,
             "time zone without a known zone source"),
            ("a zone source unknown", answers_with("201", zone_source="postcode"), table,
             "time zone without a known zone source"),
            ("a zone source without a zone", answers_with("257", zone_source="exchange"), table,
             "zone source without a time zone"),
            ("another zone source", answers_with("346200", zone_source="area-code"), table,
             "gives 346200"),
            ("a code without a place", answers_with("800", code="NY"), table,
             "place, code and country are not all given"),
            ("another code in nanp.csv", rows, table_with("201201", code="NJ"),
             "answers of 201201: code 'NY', nanp.csv 'NJ'"),
            ("a whole name that does not fit to nanp.csv's", rows,
             table_with("734200", place="Ann Arbor T"),
             "answers of 734200: place 'Ann Arbor Township', nanp.csv 'Ann Arbor T'"),
            ("a key that nanp.csv files no more", rows,
             [row for row in table if row.prefix != "201200"],
             "answers of 201200: place 'Hackensack', nanp.csv 'New Jersey'"),
            ("a key that nanp.csv files besides", rows, table + [hackensack._replace(prefix="2010")],
             "answers of 201000: no place, nanp.csv 'Hackensack'"),
            ("an area code that nanp.csv files besides", rows,
             table + [hackensack._replace(prefix="9992")],
             "answers of 999200: no place, nanp.csv 'Hackensack'"),
        ]
        for name, answer_rows, table_rows, message in cases:
            with self.subTest(name):
                with self.assertRaises(SourceError) as refusal:
                    check_answers(answer_rows, self.facts, table_rows)
                self.assertIn(message, str(refusal.exception))


if __name__ == "__main__":
    unittest.main()
