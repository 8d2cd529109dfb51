#!/usr/bin/env python3
"""The importer of data/nanp.csv, run as a program on the hand-made fixture in
tests/data/importer/ and on damaged copies of it, in temporary directories.

The fixture's 1.bson holds the entries of FIXTURE_ENTRIES, in that order, each
one BSON string element; metadata.json gives the regions of code 1 in
libphonenumber-js's format 4 (BS 242, DO "8001|8[024]9", JM "658|876", the US
and Canada none) and one region of code 44 that the importer must ignore.
expected.csv and expected.notes were written by hand from the mapping in
data/README.md.

Standard library only, no network:  python3 tests/data/import_test.py
"""

import json
import pathlib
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

# Importing the importer must leave no __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(IMPORTER.parent))
import import_nanp  # noqa: E402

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


class ImporterRun(unittest.TestCase):
    """Runs the importer in a temporary directory of its own."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory(prefix="import_test.")
        self.addCleanup(self.directory.cleanup)
        self.path = pathlib.Path(self.directory.name)
        self.output = self.path / "nanp.csv"

    def write(self, name, content):
        path = self.path / name
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(json.dumps(content), encoding="utf-8")
        return path

    def run_importer(self, geocodes=GEOCODES, metadata=METADATA, to_file=True):
        command = [sys.executable, str(IMPORTER), "--geocodes", str(geocodes),
                   "--metadata", str(metadata)]
        if to_file:
            command += ["-o", str(self.output)]
        return subprocess.run(command, capture_output=True, cwd=self.path)

    def assert_refused(self, result, message):
        """Status 1, one line naming the program and the problem, no table."""
        error = result.stderr.decode("utf-8")
        self.assertEqual(result.returncode, 1, error)
        self.assertTrue(error.startswith("import_nanp.py: "), error)
        self.assertIn(message, error)
        self.assertEqual(result.stdout, b"")
        self.assertFalse(self.output.exists(), "a refused run wrote a table")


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
        self.assertEqual(import_nanp.read_bson_strings(data, "1.bson"), dict(FIXTURE_ENTRIES))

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
                with self.assertRaises(import_nanp.SourceError):
                    import_nanp.read_bson_strings(data[:length], "1.bson")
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


if __name__ == "__main__":
    unittest.main()
